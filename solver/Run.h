// The run of a simulation job: checks, the five stages in order, the log and the gauge.
#pragma once

#include <string>
#include <vector>

#include "model/Project.h"
#include "solver/Solve.h"

// How a run reports: everything a solve reports (its stage events as they come, its log
// texts as complete lines) and the run's own events. Called on the running thread.
class RunObserver : public SolveObserver {
public:
    // One complete log line, already prefixed with "%H:%M:%S.%l: " and ending in "\n".
    void Log(const std::string& line) override = 0;
    // The stage events of the solve of the dataset under way. By default the progress events
    // go on to StageProgress.
    void OnStage(const StageEvent& event) override {
        if (event.kind == StageEvent::Kind::Progress)
            StageProgress(event.Name(), event.fraction, 1.0);
    }
    // The job's progress counted in stages: five per listed dataset, the value set to the
    // stages finished so far (before each "<stage> finished." line).
    virtual void SetGaugeRange(int range) = 0;
    virtual void SetGaugeValue(int value) = 0;
    // Dataset datasetIndex (0-based, in the project) has completed all five stages and holds
    // its new results.
    virtual void DatasetFinished(int datasetIndex) = 0;
    // The job has ended, whatever its outcome (the one RunSimulation returns).
    virtual void JobEnded() = 0;
    // A progress event as a stage name and done of total units, for hosts that show it as text.
    virtual void StageProgress(const char* /*stage*/, double /*done*/, double /*total*/) {}
};

enum class RunOutcome { Completed, Aborted, Cancelled };

// Simulates the listed datasets (0-based indices, valid positions) of the project in order.
// The first failed check logs its error line and aborts the whole job; a dataset whose solve
// did not complete keeps the results it had. The control, when given, carries the cancel
// flag (a cancelled job logs "Simulation cancelled.") and the thread count; its observer is
// used by the run itself while the run lasts.
RunOutcome RunSimulation(Project& project, const std::vector<int>& datasetIndices,
                         RunObserver& observer, SolveControl* control = nullptr);

// The local time prefix "%H:%M:%S.%l: " of a log line.
std::string LogTimePrefix();
