// One simulation job of the desktop program. It runs on the GUI thread, called directly by the
// frame's Simulate commands (no second thread is started): the run's log and gauge go to the
// status window as they happen, a finished dataset gets its result display lists marked for a
// rebuild, and the frame is notified through its event queue after each dataset and at the end.
#pragma once

#include <chrono>

#include "model/mxArray.h"
#include "solver/Run.h"

class TheFrame;

class TheThread : public RunObserver {
public:
    TheThread(TheFrame& owner, const mxIntArray& datasetIndices);

    // Runs the whole job; returns when it is complete or aborted.
    RunOutcome Entry();

    TheFrame& owner;
    mxIntArray datasetIndices;

    // RunObserver
    void Log(const std::string& line) override;
    void SetGaugeRange(int range) override;
    void SetGaugeValue(int value) override;
    void DatasetFinished(int datasetIndex) override;
    void DatasetResultsDropped(int datasetIndex) override;
    void JobEnded() override;
    void RefreshView() override;
    void StageProgress(const char* stage, double done, double total) override;

private:
    void Notify(long datasetIndex);
    // Lets the status window show what was just written.
    void ShowNow();

    std::chrono::steady_clock::time_point lastProgress_{};
    bool progressShown_ = false;
};
