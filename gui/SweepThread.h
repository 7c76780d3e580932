// One frequency-sweep job of the desktop program, run on the core's job runner like a
// simulation job: the listed datasets' inputs are copied when the job is made, every report
// reaches the GUI thread in order when the frame drains its jobs (log lines and gauge steps for
// the status window, each dataset's sweep for the document, then the end of the job), and
// Cancel stops the points under way within a fraction of a second.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "model/Project.h"
#include "model/mxArray.h"
#include "solver/JobRunner.h"
#include "solver/Run.h"
#include "solver/Sweep.h"

class TheFrame;

// The sweep of one dataset on its way to the document.
struct SweptDataset {
    int datasetIndex = 0;
    SweepDefinition definition;
    SweepData data;
    // With definition.keepPatterns: each point's full results, in the order of data.points.
    std::vector<SimulationResults> full;
};

class SweepThread {
public:
    SweepThread(TheFrame& owner, const mxIntArray& datasetIndices,
                const SweepDefinition& definition);
    ~SweepThread();

    void Start();
    void Cancel() { runner_.Cancel(); }
    // On the GUI thread: runs the reports waiting; true once the job's end has been handed on.
    bool Drain() { return runner_.Drain(); }
    void Wait() { runner_.Join(); }
    RunOutcome Outcome() const { return outcome_.load(); }

private:
    void Run(JobContext& context);
    void Ended(std::exception_ptr error);
    void Log(JobContext& context, const std::string& text);

    TheFrame& owner_;
    mxIntArray datasetIndices_;
    SweepDefinition definition_;
    Project job_;
    std::atomic<RunOutcome> outcome_{RunOutcome::Completed};
    JobRunner runner_;
};

// One sweep point's full results computed on the job runner's thread: a single solve at the
// point's frequency with the segmentation the sweep used (cut for its highest frequency),
// handed to the frame for the results window and the 3D views.
class PointThread {
public:
    PointThread(TheFrame& owner, int datasetIndex, int pointIndex, double frequencyMHz,
                double highestMHz, double referenceImpedance);
    ~PointThread();

    void Start();
    void Cancel() { runner_.Cancel(); }
    bool Drain() { return runner_.Drain(); }
    void Wait() { runner_.Join(); }

private:
    void Run(JobContext& context);
    void Ended(std::exception_ptr error);

    TheFrame& owner_;
    int datasetIndex_, pointIndex_;
    double frequencyMHz_, highestMHz_, z0_;
    Dataset inputs_;
    uint64_t input_ = 0;
    std::string end_;  // the job's last log text, written by the job before it returns
    JobRunner runner_;
};
