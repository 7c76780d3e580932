// dataset.run: a solve on a worker thread with the GIL released, while the calling thread
// waits in short steps, delivers progress and log lines to Python and checks for signals, so
// Ctrl-C (or a cancel token) cancels the solve.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "python/Bindings.h"
#include "python/Worker.h"
#include "solver/JobInputs.h"
#include "solver/Solve.h"

namespace {

// The solve's reports, queued on the solving thread for the waiting one: the log texts, and
// each stage's start (fraction 0), progress and end (fraction 1) as progress(stage, fraction).
// The progress reports of a stage that the waiting thread has not taken yet are merged, so a
// slow callback never has more than one of them waiting.
class RunReports : public SolveObserver {
public:
    // The callbacks are the caller's and outlive the job; None ones are not reported to.
    RunReports(JobContext& job, const py::object& progress, const py::object& log, bool hasProgress,
               bool hasLog)
        : job_(job), progress_(progress), log_(log), hasProgress_(hasProgress), hasLog_(hasLog) {}

    void Log(const std::string& text) override {
        if (hasLog_) {
            const py::object& log = log_;
            job_.Report([&log, line = WithoutNewline(text)] { log(line); });
        }
        // A stage's end is reported after the log line that closes it.
        if (closing_) {
            closing_ = false;
            Progress(closingStage_, 1.0, 0);
        }
    }
    void OnStage(const StageEvent& e) override {
        switch (e.kind) {
            case StageEvent::Kind::Started:
                Progress(e.stage, 0.0, 0);
                break;
            case StageEvent::Kind::Progress:
                Progress(e.stage, e.fraction, 1 + static_cast<int>(e.stage));
                break;
            case StageEvent::Kind::Finished:
                closing_ = true;
                closingStage_ = e.stage;
                break;
        }
    }
    // After the solve: an end not followed by its line is reported all the same.
    void Flush() {
        if (closing_) Progress(closingStage_, 1.0, 0);
        closing_ = false;
    }

private:
    void Progress(SolveStage stage, double fraction, int mergeKey) {
        if (!hasProgress_) return;
        const py::object& progress = progress_;
        job_.Report([&progress, stage, fraction] { progress(StageName(stage), fraction); },
                    mergeKey);
    }

    JobContext& job_;
    const py::object& progress_;
    const py::object& log_;
    const bool hasProgress_, hasLog_;
    bool closing_ = false;
    SolveStage closingStage_ = SolveStage::SEG;
};

}  // namespace

std::shared_ptr<RunResults> RunDataset(const std::shared_ptr<DatasetBox>& box, py::object progress,
                                       py::object log, int threads, double referenceImpedance,
                                       py::object cancel) {
    if (threads < 0) throw py::value_error("threads must be 0 (the machine's) or more");
    if (!(referenceImpedance > 0) || !std::isfinite(referenceImpedance))
        throw py::value_error("reference_impedance must be a positive number of ohms");
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress must be callable or None");
    if (!log.is_none() && !PyCallable_Check(log.ptr()))
        throw py::type_error("log must be callable or None");
    std::shared_ptr<CancelToken> token = CancelTokenOf(cancel);

    const Dataset input = InputsOf(box->dataset);
    const uint64_t generation = box->generation;

    SolveResult solved;
    {
        PythonJob job(threads, std::move(token));
        const bool hasProgress = !progress.is_none(), hasLog = !log.is_none();
        solved = job.Run<SolveResult>(
            [&](JobContext& context) {
                RunReports reports(context, progress, log, hasProgress, hasLog);
                context.control.observer = &reports;
                SolveResult r = Solve(InputOf(input, referenceImpedance), context.control);
                context.control.observer = nullptr;
                reports.Flush();
                return r;
            },
            "solve");
    }

    // A cancel token cancelled it (Ctrl-C and a raising callback have left above).
    if (solved.status == SolveStatus::Cancelled) RaiseSimulationError("Simulation cancelled.");
    if (solved.status == SolveStatus::Failed) RaiseSimulationError(WithoutNewline(solved.error));

    auto results = std::make_shared<RunResults>();
    results->options = solved.options;
    if (box->generation != generation) {
        results->r = std::move(solved.results);
        results->r.impedanceMatrix = mxComplexArray();
        return MakeResults(std::move(results));
    }
    // The Results value gets a copy of everything but the factored matrix, which Python does
    // not see (the largest array by far); the dataset takes the solve's own results.
    mxComplexArray matrix = std::move(solved.results.impedanceMatrix);
    results->r = solved.results;
    solved.results.impedanceMatrix = std::move(matrix);
    // As the program's run stores a completed solve: the derived option values it used, then
    // the results.
    Dataset& target = box->dataset;
    target.options.wavelength = solved.options.wavelength;
    target.options.pattern3DPointCount = solved.options.pattern3DPointCount;
    target.options.pattern2DPointCount = solved.options.pattern2DPointCount;
    target.results = std::move(solved.results);
    target.notSimulated = false;
    box->results = results;
    return MakeResults(std::move(results));
}
