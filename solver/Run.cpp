// The run of a simulation job: for each listed dataset a solve, each step logged with a time
// stamp; a dataset takes the results of its solve only when the solve completed.
#include "solver/Run.h"

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "model/NameText.h"
#include "model/NumberText.h"
#include "solver/Solve.h"

namespace {

const char* const kAborted = "Simulation aborted.\n";

std::string FormatClock(std::chrono::system_clock::time_point t) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    return FormatC("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                   static_cast<int>(ms));
}

std::string FormatSpan(std::chrono::steady_clock::duration d) {
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    const long long h = ms / 3600000;
    ms -= h * 3600000;
    const long long m = ms / 60000;
    ms -= m * 60000;
    const long long s = ms / 1000;
    ms -= s * 1000;
    return FormatC("%02lld:%02lld:%02lld.%03lld", h, m, s, ms);
}

// Adapts a solve's reports to the run's observer: time-prefixed log lines, the stage events
// as they come, one gauge step as each stage finishes.
class SolveReports : public SolveObserver {
public:
    SolveReports(RunObserver& observer, int& gauge) : observer_(observer), gauge_(gauge) {}
    void Log(const std::string& text) override { observer_.Log(LogTimePrefix() + text); }
    void OnStage(const StageEvent& event) override {
        if (event.kind == StageEvent::Kind::Finished) observer_.SetGaugeValue(++gauge_);
        observer_.OnStage(event);
    }

private:
    RunObserver& observer_;
    int& gauge_;
};

}  // namespace

std::string LogTimePrefix() { return FormatClock(std::chrono::system_clock::now()) + ": "; }

RunOutcome RunSimulation(Project& project, const std::vector<int>& datasetIndices,
                         RunObserver& observer, SolveControl* control) {
    SolveControl ownControl;
    SolveControl& c = control ? *control : ownControl;
    SolveObserver* const hostObserver = c.observer;
    auto log = [&](const std::string& text) { observer.Log(LogTimePrefix() + text); };
    int gauge = 0;
    SolveReports reports(observer, gauge);
    c.observer = &reports;

    log("Simulation started.\n");
    // Five stages a dataset, and the NEARFIELD stage's step for a dataset with field requests.
    int stages = 5 * static_cast<int>(datasetIndices.size());
    if (c.nearFields)
        for (int v : datasetIndices) stages += !project.DatasetAt(v).fieldRequests.empty();
    observer.SetGaugeRange(stages);
    observer.SetGaugeValue(0);
    const auto t0 = std::chrono::steady_clock::now();
    RunOutcome outcome = RunOutcome::Completed;
    for (int v : datasetIndices) {
        if (c.Cancelled()) {
            outcome = RunOutcome::Cancelled;
            break;
        }
        Dataset& d = project.DatasetAt(v);
        log("Running Dataset: " + EscapeControlCharacters(d.name) + "\n");
        SolveInput input = InputOf(d, project.referenceImpedance);
        if (c.nearFields && !d.fieldRequests.empty()) input.fieldRequests = &d.fieldRequests;
        SolveResult solved = Solve(input, c);
        if (solved.status == SolveStatus::Cancelled) {
            outcome = RunOutcome::Cancelled;
            break;
        }
        if (solved.status == SolveStatus::Failed) {
            log(solved.error + kAborted);
            outcome = RunOutcome::Aborted;
            break;
        }
        // Only a completed solve replaces the dataset's results; the derived option values it
        // used are the dataset's own (a file may have stored others).
        d.options.wavelength = solved.options.wavelength;
        d.options.pattern3DPointCount = solved.options.pattern3DPointCount;
        d.options.pattern2DPointCount = solved.options.pattern2DPointCount;
        d.results = std::move(solved.results);
        for (SolveResult::NearFieldGrid& g : solved.nearFields)
            d.results.nearFields.push_back({std::move(g.request), std::move(g.fields)});
        d.notSimulated = false;
        observer.DatasetFinished(v);
    }
    c.observer = hostObserver;
    if (outcome == RunOutcome::Cancelled) log("Simulation cancelled.\n");
    if (outcome != RunOutcome::Completed) {
        observer.JobEnded();
        return outcome;
    }
    log("Simulation finished.\n");
    log("Total time: " + FormatSpan(std::chrono::steady_clock::now() - t0) + "\n");
    observer.JobEnded();
    return RunOutcome::Completed;
}
