#include "gui/SweepThread.h"

#include <wx/statusbr.h>

#include <memory>
#include <string>

#include "solver/JobInputs.h"
#include "gui/TheFrame.h"
#include "gui/TheStatusDialog.h"
#include "model/NameText.h"
#include "model/NumberText.h"

SweepThread::SweepThread(TheFrame& owner, const mxIntArray& datasetIndices,
                         const SweepDefinition& definition)
    : owner_(owner),
      datasetIndices_(datasetIndices),
      definition_(definition),
      job_(JobOf(owner.GetProject(), datasetIndices)) {}

SweepThread::~SweepThread() {
    Cancel();
    Wait();
}

void SweepThread::Start() {
    worker_ = std::thread([this] { Entry(); });
}

void SweepThread::Wait() {
    if (worker_.joinable()) worker_.join();
}

void SweepThread::Log(const std::string& text) {
    TheFrame* frame = &owner_;
    const std::string line = LogTimePrefix() + text;
    owner_.CallAfter([frame, line] { frame->GetStatusDialog()->AppendLog(line); });
}

void SweepThread::Entry() {
    TheFrame* frame = &owner_;
    const std::vector<double> freqs = definition_.Frequencies();
    const int total = static_cast<int>(freqs.size()) * job_.DatasetCount();
    owner_.CallAfter([frame, total] {
        frame->GetStatusDialog()->SetGaugeRange(total);
        frame->GetStatusDialog()->SetGaugeValue(0);
    });
    Log("Sweep started.\n");
    RunOutcome outcome = RunOutcome::Completed;
    for (int32_t j = 0; j < job_.DatasetCount() && outcome == RunOutcome::Completed; ++j) {
        const Dataset& d = job_.DatasetAt(j);
        Log(FormatC("Sweeping Dataset: %s, %zu frequencies from %g to %g MHz.\n",
                    EscapeControlCharacters(d.name).c_str(), freqs.size(), freqs.front(),
                    freqs.back()));
        SweepInput in{InputOf(d, job_.referenceImpedance), definition_, 0, 0, {}};
        const int before = j * static_cast<int>(freqs.size());
        in.pointFinished = [this, frame, before](int32_t done, int32_t count, double f) {
            Log(FormatC("Frequency %g MHz finished (%d of %d).\n", f, done, count));
            const int value = before + done;
            const std::string text = FormatC("Sweep %3.0f%%", 100.0 * done / count);
            owner_.CallAfter([frame, value, text] {
                frame->GetStatusDialog()->SetGaugeValue(value);
                if (wxStatusBar* bar = frame->GetStatusBar()) bar->SetStatusText(text, 0);
            });
        };
        SweepResult result = Sweep(in, control_);
        if (result.status == SolveStatus::Cancelled) {
            Log("Sweep cancelled.\n");
            outcome = RunOutcome::Cancelled;
        } else if (result.status == SolveStatus::Failed) {
            Log(result.error + "Sweep aborted.\n");
            outcome = RunOutcome::Aborted;
        } else {
            Log(FormatC("Sweep finished: %d segments, %d points at once with %d thread(s) each.\n",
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
        owner_.CallAfter([frame, swept] { frame->StoreSweptDataset(std::move(*swept)); });
    }
    outcome_.store(outcome);
    owner_.CallAfter([frame] { frame->EndSweep(); });
}

PointThread::PointThread(TheFrame& owner, int datasetIndex, int pointIndex, double frequencyMHz,
                         double highestMHz, double referenceImpedance)
    : owner_(owner),
      datasetIndex_(datasetIndex),
      pointIndex_(pointIndex),
      frequencyMHz_(frequencyMHz),
      highestMHz_(highestMHz),
      z0_(referenceImpedance) {
    const Dataset& d = owner_.GetProject().DatasetAt(datasetIndex_);
    inputs_ = InputsOf(d);
    input_ = InputFingerprint(d);
}

PointThread::~PointThread() {
    Cancel();
    Wait();
}

void PointThread::Start() {
    worker_ = std::thread([this] { Entry(); });
}

void PointThread::Wait() {
    if (worker_.joinable()) worker_.join();
}

void PointThread::Entry() {
    TheFrame* frame = &owner_;
    const SegmentScale scale = SweepSegmentScale(inputs_.options, highestMHz_);
    SimulationOptions o = inputs_.options;
    o.frequencyMHz = frequencyMHz_;
    SolveInput in{inputs_.nodes, inputs_.wires, inputs_.generators, inputs_.loads, o, z0_, &scale};
    const std::string start =
        LogTimePrefix() + FormatC("Solving %s at %g MHz (a sweep point).\n",
                                  EscapeControlCharacters(inputs_.name).c_str(), frequencyMHz_);
    owner_.CallAfter([frame, start] { frame->GetStatusDialog()->AppendLog(start); });
    SolveResult solved = Solve(in, control_);
    std::string end;
    if (solved.status == SolveStatus::Completed) {
        auto results = std::make_shared<SimulationResults>(std::move(solved.results));
        results->filledMatrix = mxComplexArray();
        const SimulationOptions options = solved.options;
        const int k = datasetIndex_, i = pointIndex_;
        const uint64_t input = input_;
        owner_.CallAfter([frame, k, i, input, results, options] {
            frame->StoreSweepPointResults(k, i, input, std::move(*results), options);
        });
        end = "Sweep point solved.\n";
    } else if (solved.status == SolveStatus::Cancelled) {
        end = "Sweep point cancelled.\n";
    } else {
        end = solved.error + "Sweep point aborted.\n";
    }
    const std::string line = LogTimePrefix() + end;
    owner_.CallAfter([frame, line] {
        frame->GetStatusDialog()->AppendLog(line);
        frame->EndPointSolve();
    });
}
