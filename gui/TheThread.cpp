// The desktop's simulation job: the run on the job runner's thread, its reports queued for the
// GUI thread.
#include "gui/TheThread.h"

#include <wx/statusbr.h>

#include <memory>
#include <string>

#include "gui/CommandIds.h"
#include "gui/TheFrame.h"
#include "gui/TheStatusDialog.h"
#include "model/NumberText.h"
#include "solver/JobInputs.h"
#include "view/TheGLCanvas.h"

namespace {

// Progress inside a stage is shown no more often than this.
constexpr std::chrono::milliseconds kProgressInterval(250);
// The status bar's progress text: a newer one replaces one the GUI thread has not shown yet.
constexpr int kStatusTextKey = 1;

void Notify(TheFrame* frame, long datasetIndex) {
    // Queued, so that the frame ends the job after the drain that sent it.
    auto* event = new wxCommandEvent(wxEVT_MENU, kIdSimulationNotification);
    event->SetExtraLong(datasetIndex);
    event->SetEventObject(frame);
    wxQueueEvent(frame, event);
}

}  // namespace

std::function<void()> FrameWake(TheFrame& frame) {
    TheFrame* f = &frame;
    return [f] { f->CallAfter(&TheFrame::DrainJobReports); };
}

TheThread::TheThread(TheFrame& ownerFrame, const mxIntArray& indices)
    : owner(ownerFrame),
      datasetIndices(indices),
      job_(JobOf(ownerFrame.GetProject(), indices)),
      runner_(FrameWake(ownerFrame)) {}

TheThread::~TheThread() {
    Cancel();
    Wait();
}

void TheThread::Start() {
    runner_.Start([this](JobContext& context) { Run(context); },
                  [this](std::exception_ptr error) { Ended(error); });
}

void TheThread::Run(JobContext& context) {
    context_ = &context;
    std::vector<int> indices;
    for (int32_t i = 0; i < job_.DatasetCount(); ++i) indices.push_back(i);
    context.control.nearFields = true;
    outcome_.store(RunSimulation(job_, indices, *this, &context.control));
}

void TheThread::Ended(std::exception_ptr error) {
    TheFrame* frame = &owner;
    if (error) {
        // The run itself failed outside every solve's own error boundary.
        std::string what = ExceptionText(error);
        if (what.empty()) what = "unknown";
        frame->GetStatusDialog()->AppendLog(LogTimePrefix() +
                                            "Error! The run stopped on an internal error (" + what +
                                            "). The document is unchanged.\n");
        frame->GetStatusDialog()->AppendLog(LogTimePrefix() + "Simulation aborted.\n");
        outcome_.store(RunOutcome::Aborted);
    }
    // A completed job has its results drawn.
    if (outcome_.load() == RunOutcome::Completed) frame->GetCanvas()->Refresh(false);
    Notify(frame, -1);
}

void TheThread::Log(const std::string& line) {
    if (tap != nullptr) tap->Log(line);
    TheFrame* frame = &owner;
    context_->Report([frame, line] { frame->GetStatusDialog()->AppendLog(line); });
}

void TheThread::OnStage(const StageEvent& event) {
    if (tap != nullptr) tap->OnStage(event);
    if (event.kind != StageEvent::Kind::Progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (progressShown_ && now - lastProgress_ < kProgressInterval) return;
    lastProgress_ = now;
    progressShown_ = true;
    const std::string text = FormatC("%s %3.0f%%", event.Name(), 100.0 * event.fraction);
    TheFrame* frame = &owner;
    context_->Report(
        [frame, text] {
            if (wxStatusBar* bar = frame->GetStatusBar()) bar->SetStatusText(text, 0);
        },
        kStatusTextKey);
}

void TheThread::SetGaugeRange(int range) {
    if (tap != nullptr) tap->SetGaugeRange(range);
    TheFrame* frame = &owner;
    context_->Report([frame, range] { frame->GetStatusDialog()->SetGaugeRange(range); });
}

void TheThread::SetGaugeValue(int value) {
    if (tap != nullptr) tap->SetGaugeValue(value);
    TheFrame* frame = &owner;
    context_->Report([frame, value] { frame->GetStatusDialog()->SetGaugeValue(value); });
}

void TheThread::DatasetFinished(int jobIndex) {
    const int datasetIndex = datasetIndices.At(jobIndex);
    if (tap != nullptr) tap->DatasetFinished(datasetIndex);
    // The run has written the job's copy; its results move on to the document.
    Dataset& done = job_.DatasetAt(jobIndex);
    auto finished = std::make_shared<FinishedDataset>();
    finished->datasetIndex = datasetIndex;
    finished->results = std::move(done.results);
    finished->wavelength = done.options.wavelength;
    finished->pattern3DPointCount = done.options.pattern3DPointCount;
    finished->pattern2DPointCount = done.options.pattern2DPointCount;
    done.results = SimulationResults();
    TheFrame* frame = &owner;
    context_->Report([frame, finished, datasetIndex] {
        frame->StoreFinishedDataset(std::move(*finished));
        Notify(frame, datasetIndex);
    });
}

void TheThread::JobEnded() {
    // The end notification follows once the run has returned (Ended).
    if (tap != nullptr) tap->JobEnded();
}
