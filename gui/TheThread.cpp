#include "gui/TheThread.h"

#include <wx/statusbr.h>

#include <vector>

#include "gui/CommandIds.h"
#include "gui/TheFrame.h"
#include "gui/TheStatusDialog.h"
#include "model/NumberText.h"
#include "view/DatasetListTable.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"

namespace {

// Progress inside a stage is shown no more often than this.
constexpr std::chrono::milliseconds kProgressInterval(250);

}  // namespace

TheThread::TheThread(TheFrame& ownerFrame, const mxIntArray& indices)
    : owner(ownerFrame), datasetIndices(indices) {}

RunOutcome TheThread::Entry() {
    std::vector<int> indices;
    for (int32_t i = 0; i < datasetIndices.size; ++i) indices.push_back(datasetIndices.At(i));
    const RunOutcome outcome = RunSimulation(owner.GetProject(), indices, *this);
    if (progressShown_) owner.SetStatusText("", 0);
    return outcome;
}

void TheThread::Log(const std::string& line) {
    owner.GetStatusDialog()->AppendLog(line);
    ShowNow();
}

void TheThread::SetGaugeRange(int range) {
    owner.GetStatusDialog()->SetGaugeRange(range);
    ShowNow();
}

void TheThread::SetGaugeValue(int value) {
    owner.GetStatusDialog()->SetGaugeValue(value);
    ShowNow();
}

void TheThread::ShowNow() {
    // The run holds the GUI thread, so nothing else would repaint the window before it returns;
    // no events are handled here, so no user input can reach the program meanwhile.
    owner.GetStatusDialog()->Update();
    if (wxStatusBar* bar = owner.GetStatusBar()) bar->Update();
}

void TheThread::DatasetFinished(int datasetIndex) {
    owner.GetGLContext()->MarkDirty(datasetIndex, kSlotSegmentPoints, kSlotLast);
    Notify(datasetIndex);
}

void TheThread::DatasetResultsDropped(int datasetIndex) {
    owner.GetGLContext()->MarkDirty(datasetIndex, kSlotSegmentPoints, kSlotLast);
}

void TheThread::JobEnded() {
    Notify(-1);
}

void TheThread::RefreshView() {
    owner.GetCanvas()->Refresh(false);
}

void TheThread::StageProgress(const char* stage, double done, double total) {
    if (total <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (progressShown_ && now - lastProgress_ < kProgressInterval) return;
    lastProgress_ = now;
    progressShown_ = true;
    wxStatusBar* bar = owner.GetStatusBar();
    if (bar == nullptr) return;
    bar->SetStatusText(FormatC("%s %3.0f%%", stage, 100.0 * done / total), 0);
    ShowNow();
}

void TheThread::Notify(long datasetIndex) {
    wxCommandEvent event(wxEVT_MENU, kIdSimulationNotification);
    event.SetExtraLong(datasetIndex);
    event.SetEventObject(&owner);
    owner.GetEventHandler()->AddPendingEvent(event);
}
