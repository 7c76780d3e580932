// The desktop's sweep jobs: a frequency sweep of the listed datasets, and the one solve of a
// shown sweep point, on the job runner's thread with their reports queued for the GUI thread.
#include "gui/SweepThread.h"

#include <wx/statusbr.h>

#include <memory>
#include <string>

#include "gui/TheFrame.h"
#include "gui/TheStatusDialog.h"
#include "gui/TheThread.h"
#include "model/NameText.h"
#include "model/NumberText.h"
#include "solver/JobInputs.h"

namespace {

// The text of the exception a job ended with.
std::string WhatOf(std::exception_ptr error) {
    const std::string what = ExceptionText(error);
    return what.empty() ? "unknown" : what;
}

}  // namespace

SweepThread::SweepThread(TheFrame& owner, const mxIntArray& datasetIndices,
                         const SweepDefinition& definition)
    : owner_(owner),
      datasetIndices_(datasetIndices),
      definition_(definition),
      job_(JobOf(owner.GetProject(), datasetIndices)),
      runner_(FrameWake(owner)) {}

SweepThread::~SweepThread() {
    Cancel();
    Wait();
}

void SweepThread::Start() {
    runner_.Start([this](JobContext& context) { Run(context); },
                  [this](std::exception_ptr error) { Ended(error); });
}

void SweepThread::Log(JobContext& context, const std::string& text) {
    TheFrame* frame = &owner_;
    const std::string line = LogTimePrefix() + text;
    context.Report([frame, line] { frame->GetStatusDialog()->AppendLog(line); });
}

void SweepThread::Run(JobContext& context) {
    TheFrame* frame = &owner_;
    const std::vector<double> freqs = definition_.Frequencies();
    const int total = static_cast<int>(freqs.size()) * job_.DatasetCount();
    context.Report([frame, total] {
        frame->GetStatusDialog()->SetGaugeRange(total);
        frame->GetStatusDialog()->SetGaugeValue(0);
    });
    Log(context, "Sweep started.\n");
    RunOutcome outcome = RunOutcome::Completed;
    for (int32_t j = 0; j < job_.DatasetCount() && outcome == RunOutcome::Completed; ++j) {
        const Dataset& d = job_.DatasetAt(j);
        Log(context, FormatC("Sweeping Dataset: %s, %zu frequencies from %g to %g MHz.\n",
                             EscapeControlCharacters(d.name).c_str(), freqs.size(), freqs.front(),
                             freqs.back()));
        SweepInput in{InputOf(d, job_.referenceImpedance), definition_, 0, 0, {}};
        const int before = j * static_cast<int>(freqs.size());
        // On the sweep's threads, one at a time.
        in.pointFinished = [this, &context, frame, before](int32_t done, int32_t count, double f) {
            Log(context, FormatC("Frequency %g MHz finished (%d of %d).\n", f, done, count));
            const int value = before + done;
            const std::string text = FormatC("Sweep %3.0f%%", 100.0 * done / count);
            context.Report([frame, value, text] {
                frame->GetStatusDialog()->SetGaugeValue(value);
                if (wxStatusBar* bar = frame->GetStatusBar()) bar->SetStatusText(text, 0);
            });
        };
        SweepResult result = Sweep(in, context.control);
        if (result.status == SolveStatus::Cancelled) {
            Log(context, "Sweep cancelled.\n");
            outcome = RunOutcome::Cancelled;
        } else if (result.status == SolveStatus::Failed) {
            Log(context, result.error + "Sweep aborted.\n");
            outcome = RunOutcome::Aborted;
        } else {
            Log(context,
                FormatC("Sweep finished: %d segments, %d points at once with %d thread(s) each.\n",
                        result.data.segmentCount, result.concurrentPoints, result.threadsPerPoint));
        }
        // The points computed are kept, a stopped sweep's marked partial; a sweep stopped before
        // its first point leaves the dataset's previous sweep as it was.
        if (result.data.points.empty()) continue;
        auto swept = std::make_shared<SweptDataset>();
        swept->datasetIndex = datasetIndices_.At(j);
        swept->definition = definition_;
        swept->data = std::move(result.data);
        swept->full = std::move(result.full);
        context.Report([frame, swept] { frame->StoreSweptDataset(std::move(*swept)); });
    }
    outcome_.store(outcome);
}

void SweepThread::Ended(std::exception_ptr error) {
    TheFrame* frame = &owner_;
    if (error) {
        frame->GetStatusDialog()->AppendLog(LogTimePrefix() +
                                            "Error! The sweep stopped on an internal error (" +
                                            WhatOf(error) + "). The document is unchanged.\n");
        frame->GetStatusDialog()->AppendLog(LogTimePrefix() + "Sweep aborted.\n");
        outcome_.store(RunOutcome::Aborted);
    }
    // The frame ends the job (and lets it go) after this drain.
    frame->CallAfter(&TheFrame::EndSweep);
}

PointThread::PointThread(TheFrame& owner, int datasetIndex, int pointIndex, double frequencyMHz,
                         double highestMHz, double referenceImpedance)
    : owner_(owner),
      datasetIndex_(datasetIndex),
      pointIndex_(pointIndex),
      frequencyMHz_(frequencyMHz),
      highestMHz_(highestMHz),
      z0_(referenceImpedance),
      runner_(FrameWake(owner)) {
    const Dataset& d = owner_.GetProject().DatasetAt(datasetIndex_);
    inputs_ = InputsOf(d);
    input_ = InputFingerprint(d);
}

PointThread::~PointThread() {
    Cancel();
    Wait();
}

void PointThread::Start() {
    runner_.Start([this](JobContext& context) { Run(context); },
                  [this](std::exception_ptr error) { Ended(error); });
}

void PointThread::Run(JobContext& context) {
    TheFrame* frame = &owner_;
    const SegmentScale scale = SweepSegmentScale(inputs_.options, highestMHz_);
    SimulationOptions o = inputs_.options;
    o.frequencyMHz = frequencyMHz_;
    SolveInput in{inputs_.nodes, inputs_.wires, inputs_.generators, inputs_.loads, o, z0_, &scale};
    const std::string start =
        LogTimePrefix() + FormatC("Solving %s at %g MHz (a sweep point).\n",
                                  EscapeControlCharacters(inputs_.name).c_str(), frequencyMHz_);
    context.Report([frame, start] { frame->GetStatusDialog()->AppendLog(start); });
    SolveResult solved = Solve(in, context.control);
    if (solved.status == SolveStatus::Completed) {
        auto results = std::make_shared<SimulationResults>(std::move(solved.results));
        results->filledMatrix = mxComplexArray();
        const SimulationOptions options = solved.options;
        const int k = datasetIndex_, i = pointIndex_;
        const uint64_t input = input_;
        context.Report([frame, k, i, input, results, options] {
            frame->StoreSweepPointResults(k, i, input, std::move(*results), options);
        });
        end_ = "Sweep point solved.\n";
    } else if (solved.status == SolveStatus::Cancelled) {
        end_ = "Sweep point cancelled.\n";
    } else {
        end_ = solved.error + "Sweep point aborted.\n";
    }
    end_ = LogTimePrefix() + end_;
}

void PointThread::Ended(std::exception_ptr error) {
    TheFrame* frame = &owner_;
    if (error)
        end_ = LogTimePrefix() + "Error! The solve stopped on an internal error (" + WhatOf(error) +
               "). The document is unchanged.\n" + LogTimePrefix() + "Sweep point aborted.\n";
    frame->GetStatusDialog()->AppendLog(end_);
    frame->CallAfter(&TheFrame::EndPointSolve);
}
