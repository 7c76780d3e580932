#include "gui/TheThread.h"

#include <wx/statusbr.h>

#include <memory>
#include <string>

#include "gui/CommandIds.h"
#include "solver/JobInputs.h"
#include "gui/TheFrame.h"
#include "gui/TheStatusDialog.h"
#include "model/NumberText.h"
#include "view/TheGLCanvas.h"

namespace {

// Progress inside a stage is shown no more often than this.
constexpr std::chrono::milliseconds kProgressInterval(250);

}  // namespace

TheThread::TheThread(TheFrame& ownerFrame, const mxIntArray& indices)
    : owner(ownerFrame), datasetIndices(indices), job_(JobOf(ownerFrame.GetProject(), indices)) {}

TheThread::~TheThread() {
    Cancel();
    Wait();
}

void TheThread::Start() {
    worker_ = std::thread([this] { Entry(); });
}

void TheThread::Wait() {
    if (worker_.joinable()) worker_.join();
}

void TheThread::Entry() {
    std::vector<int> indices;
    for (int32_t i = 0; i < job_.DatasetCount(); ++i) indices.push_back(i);
    outcome_.store(RunSimulation(job_, indices, *this, &control_));
}

void TheThread::Log(const std::string& line) {
    if (tap != nullptr) tap->Log(line);
    TheFrame* frame = &owner;
    owner.CallAfter([frame, line] { frame->GetStatusDialog()->AppendLog(line); });
}

void TheThread::SetGaugeRange(int range) {
    if (tap != nullptr) tap->SetGaugeRange(range);
    TheFrame* frame = &owner;
    owner.CallAfter([frame, range] { frame->GetStatusDialog()->SetGaugeRange(range); });
}

void TheThread::SetGaugeValue(int value) {
    if (tap != nullptr) tap->SetGaugeValue(value);
    TheFrame* frame = &owner;
    owner.CallAfter([frame, value] { frame->GetStatusDialog()->SetGaugeValue(value); });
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
    owner.CallAfter([frame, finished] { frame->StoreFinishedDataset(std::move(*finished)); });
    Notify(datasetIndex);
}

void TheThread::JobEnded() {
    if (tap != nullptr) tap->JobEnded();
    Notify(-1);
}

void TheThread::StageProgress(const char* stage, double done, double total) {
    if (tap != nullptr) tap->StageProgress(stage, done, total);
    if (total <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (progressShown_ && now - lastProgress_ < kProgressInterval) return;
    lastProgress_ = now;
    progressShown_ = true;
    const std::string text = FormatC("%s %3.0f%%", stage, 100.0 * done / total);
    TheFrame* frame = &owner;
    owner.CallAfter([frame, text] {
        if (wxStatusBar* bar = frame->GetStatusBar()) bar->SetStatusText(text, 0);
    });
}

void TheThread::Notify(long datasetIndex) {
    // Queued behind everything the run handed over before it.
    auto* event = new wxCommandEvent(wxEVT_MENU, kIdSimulationNotification);
    event->SetExtraLong(datasetIndex);
    event->SetEventObject(&owner);
    wxQueueEvent(&owner, event);
}
