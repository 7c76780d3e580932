// One simulation job of the desktop program, run on the core's job runner. The job copies what
// the run reads of the listed datasets (their elements, options and names) when it is made, so
// the document is never read or written off the GUI thread. Everything the run reports is
// queued as a report that the frame runs on the GUI thread, in the order it was reported, when
// it drains its jobs: the log lines and gauge steps for the status window, the results of each
// completed dataset (stored into the document there) followed by the frame's notification,
// and the notification at the end of the job.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "model/Project.h"
#include "model/mxArray.h"
#include "solver/JobRunner.h"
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

// The wake of the frame's jobs: a report waits, so the frame drains its jobs from its event
// queue.
std::function<void()> FrameWake(TheFrame& frame);

class TheThread : public RunObserver {
public:
    // Copies the inputs of the listed datasets (valid positions of the owner's document).
    TheThread(TheFrame& owner, const mxIntArray& datasetIndices);
    // Cancels a job still running and waits for its thread.
    ~TheThread() override;

    // Starts the run on its own thread; returns at once.
    void Start();
    // Asks the run to stop; it ends within a fraction of a second. Any thread.
    void Cancel() { runner_.Cancel(); }
    bool CancelRequested() const { return runner_.CancelRequested(); }
    // On the GUI thread: runs the reports waiting; true once the end notification is sent.
    bool Drain() { return runner_.Drain(); }
    // Waits for the run's thread (after its end notification, this returns at once).
    void Wait() { runner_.Join(); }
    // How the run ended; meaningful after Wait.
    RunOutcome Outcome() const { return outcome_.load(); }

    TheFrame& owner;
    mxIntArray datasetIndices;
    // Told everything the run reports as well, on the worker thread, before it is queued for
    // the GUI thread (tests hold the run at a point of their choice through it).
    RunObserver* tap = nullptr;

    // RunObserver; called on the worker thread.
    void Log(const std::string& line) override;
    void OnStage(const StageEvent& event) override;
    void SetGaugeRange(int range) override;
    void SetGaugeValue(int value) override;
    void DatasetFinished(int jobIndex) override;
    void JobEnded() override;

private:
    void Run(JobContext& context);
    void Ended(std::exception_ptr error);

    Project job_;  // the listed datasets' inputs, at positions 0, 1, ... in job order
    JobContext* context_ = nullptr;  // while the run lasts
    std::atomic<RunOutcome> outcome_{RunOutcome::Completed};
    std::chrono::steady_clock::time_point lastProgress_{};
    bool progressShown_ = false;
    JobRunner runner_;
};
