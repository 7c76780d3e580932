// dataset.run: a solve on a worker thread with the GIL released, while the calling thread
// waits in short steps, delivers progress and log lines to Python and checks for signals, so
// Ctrl-C cancels the solve.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "python/Bindings.h"
#include "python/Worker.h"
#include "solver/Solve.h"

namespace {

// What the solving thread reports, picked up by the waiting thread. Progress events of one
// stage are merged, so a slow callback never queues up more than one of them.
class Reports : public SolveObserver {
public:
    // A log line (stage empty) or a progress report, in the order the solve made them.
    struct Event {
        std::string line;
        std::string stage;
        double fraction = 0;
    };

    void Log(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({text, std::string(), 0.0});
        merge_ = false;
        // "SEG started.\n" ... "PATTERNS finished.\n" frame each stage.
        for (const std::string suffix : {" started.\n", " finished.\n"}) {
            if (text.size() <= suffix.size() ||
                text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string stage = text.substr(0, text.size() - suffix.size());
            if (stage.find(' ') == std::string::npos)
                events_.push_back({std::string(), stage, suffix == " started.\n" ? 0.0 : 1.0});
        }
    }
    void StageProgress(const char* stage, double fraction) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (merge_ && !events_.empty() && events_.back().stage == stage) {
            events_.back().fraction = fraction;
        } else {
            events_.push_back({std::string(), stage, fraction});
            merge_ = true;
        }
    }
    void Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        finished_.notify_all();
    }
    // Waits until the solve has finished or the interval has passed; true when finished.
    bool WaitFor(std::chrono::milliseconds interval) {
        std::unique_lock<std::mutex> lock(mutex_);
        return finished_.wait_for(lock, interval, [&] { return done_; });
    }
    std::vector<Event> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Event> taken;
        taken.swap(events_);
        merge_ = false;
        return taken;
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool merge_ = false;  // the last event is a progress report that the next one may replace
    std::vector<Event> events_;
};

}  // namespace

std::shared_ptr<RunResults> RunDataset(const std::shared_ptr<DatasetBox>& box, py::object progress,
                                       py::object log, int threads, double referenceImpedance) {
    if (threads < 0) throw py::value_error("threads must be 0 (the machine's) or more");
    if (!(referenceImpedance > 0) || !std::isfinite(referenceImpedance))
        throw py::value_error("reference_impedance must be a positive number of ohms");
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress must be callable or None");
    if (!log.is_none() && !PyCallable_Check(log.ptr()))
        throw py::type_error("log must be callable or None");

    const InputCopy input(box->dataset);
    const uint64_t generation = box->generation;

    SolveResult solved;
    {
        Reports reports;
        SolveControl control;
        control.threads = threads;
        control.observer = &reports;
        WorkerThread<SolveResult> solve(
            control, [&] { return Solve(input.Input(referenceImpedance), control); },
            [&] { reports.Finish(); }, "solve");
        solved = solve.WaitAndJoin([&](auto interval) { return reports.WaitFor(interval); },
                                   [&] {
                                       for (const Reports::Event& e : reports.Take()) {
                                           if (e.stage.empty()) {
                                               if (!log.is_none()) log(WithoutNewline(e.line));
                                           } else if (!progress.is_none()) {
                                               progress(e.stage, e.fraction);
                                           }
                                       }
                                   });
    }

    // The control is this function's own and only a Python exception cancels it, so a
    // cancelled solve has already left above; kept as a refusal should that ever change.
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
