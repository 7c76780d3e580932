// The run of a simulation job: checks, the five stages in order, the log and the gauge.
#pragma once

#include <string>
#include <vector>

#include "model/Project.h"
#include "solver/Solve.h"

// How a run reports. The GUI adapts it to the status window and the frame's notification,
// the batch runner to the terminal, the tests record it.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // One complete log line, already prefixed with "%H:%M:%S.%l: " and ending in "\n".
    virtual void Log(const std::string& line) = 0;
    virtual void SetGaugeRange(int range) = 0;
    virtual void SetGaugeValue(int value) = 0;
    // Dataset datasetIndex (0-based) has completed all five stages; its display lists 5..52
    // need a rebuild.
    virtual void DatasetFinished(int datasetIndex) = 0;
    // The job has ended, completed or aborted (the notification with -1).
    virtual void JobEnded() = 0;
    // Asks the 3D view to repaint after a completed job.
    virtual void RefreshView() {}
    // Progress inside a long stage: done of total units. At most a few calls a second.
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
