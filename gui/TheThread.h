// One simulation job of the desktop program, run on a worker thread. The job copies what the
// run reads of the listed datasets (their elements, options and names) when it is made, so the
// document is never read or written off the GUI thread. Everything the run reports is handed
// to the GUI thread through the frame's event queue, in the order it was reported: the log
// lines and gauge steps for the status window, the results of each completed dataset (stored
// into the document there) followed by the frame's notification, and the notification at the
// end of the job.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "model/Project.h"
#include "model/mxArray.h"
#include "solver/Run.h"

class TheFrame;

// The results of one completed dataset on their way to the document.
struct FinishedDataset {
    int datasetIndex = 0;  // position in the document
    SimulationResults results;
    // The derived option values the solve used.
    double wavelength = 0;
    int32_t pattern3DPointCount = 0;
    int32_t pattern2DPointCount = 0;
};

class TheThread : public RunObserver {
public:
    // Copies the inputs of the listed datasets (valid positions of the owner's document).
    TheThread(TheFrame& owner, const mxIntArray& datasetIndices);
    // Cancels a job still running and waits for its thread.
    ~TheThread() override;

    // Starts the run on its own thread; returns at once.
    void Start();
    // Asks the run to stop; it ends within a fraction of a second. Any thread.
    void Cancel() { control_.Cancel(); }
    bool CancelRequested() const { return control_.Cancelled(); }
    // Waits for the run's thread (after its end notification, this returns at once).
    void Wait();
    // How the run ended; meaningful after Wait.
    RunOutcome Outcome() const { return outcome_.load(); }

    TheFrame& owner;
    mxIntArray datasetIndices;
    // Told everything the run reports as well, on the worker thread, before it is handed to
    // the GUI thread (tests hold the run at a point of their choice through it).
    RunObserver* tap = nullptr;

    // RunObserver; called on the worker thread.
    void Log(const std::string& line) override;
    void SetGaugeRange(int range) override;
    void SetGaugeValue(int value) override;
    void DatasetFinished(int jobIndex) override;
    void JobEnded() override;
    void StageProgress(const char* stage, double done, double total) override;

private:
    void Entry();
    void Notify(long datasetIndex);

    Project job_;  // the listed datasets' inputs, at positions 0, 1, ... in job order
    SolveControl control_;
    std::thread worker_;
    std::atomic<RunOutcome> outcome_{RunOutcome::Completed};
    std::chrono::steady_clock::time_point lastProgress_{};
    bool progressShown_ = false;
};
