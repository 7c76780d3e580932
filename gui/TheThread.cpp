#include "gui/TheThread.h"

#include <wx/evtloop.h>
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
// Log lines and gauge steps that follow each other closely are drawn together: the window
// system is let in no more often than this (a stage's progress always lets it in).
constexpr std::chrono::milliseconds kDrawInterval(100);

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
    ShowNow(false);
}

void TheThread::SetGaugeRange(int range) {
    owner.GetStatusDialog()->SetGaugeRange(range);
    ShowNow(false);
}

void TheThread::SetGaugeValue(int value) {
    owner.GetStatusDialog()->SetGaugeValue(value);
    ShowNow(false);
}

void TheThread::ShowNow(bool force) {
    // GTK 3 lays out and draws a changed text, gauge or label from its main loop (the frame
    // clock); Update() draws nothing. So the loop is let in here, for window-system events only
    // (map, configure, expose, focus): GDK keeps key and button events aside and puts them back
    // in its queue afterwards, and wx's own queued events (commands, CallAfter, the run's
    // notifications) stay queued. The filter drops what still reaches a window.
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - lastDrawn_ < kDrawInterval) return;
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    // A run started from inside a yield cannot let the loop in again.
    if (active != nullptr && active->IsYielding()) return;
    drawn_ = true;
    wxEvtHandler::AddFilter(&inputWait_);
    if (active != nullptr) {
        active->YieldFor(wxEVT_CATEGORY_UI);
    } else {
        // No loop runs yet (start-up, tests): one is made active for the yield, so that wx
        // applies the same restriction to its own queue and its timers.
        wxGUIEventLoop loop;
        wxEventLoopActivator activation(&loop);
        loop.YieldFor(wxEVT_CATEGORY_UI);
    }
    wxEvtHandler::RemoveFilter(&inputWait_);
    lastDrawn_ = std::chrono::steady_clock::now();
}

int TheThread::InputWait::FilterEvent(wxEvent& event) {
    if (event.GetEventType() == wxEVT_CLOSE_WINDOW) {
        auto& close = static_cast<wxCloseEvent&>(event);
        if (!close.CanVeto()) return Event_Skip;
        close.Veto();
        if (auto* window = wxDynamicCast(event.GetEventObject(), wxWindow))
            closes.emplace_back(window);
        return Event_Processed;
    }
    if (event.IsKindOf(wxCLASSINFO(wxMouseEvent)) || event.IsKindOf(wxCLASSINFO(wxKeyEvent)))
        return Event_Ignore;
    return Event_Skip;
}

void TheThread::DatasetFinished(int datasetIndex) {
    owner.GetGLContext()->MarkDirty(datasetIndex, kSlotSegmentPoints, kSlotLast);
    Notify(datasetIndex);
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
    ShowNow(true);
}

void TheThread::Notify(long datasetIndex) {
    wxCommandEvent event(wxEVT_MENU, kIdSimulationNotification);
    event.SetExtraLong(datasetIndex);
    event.SetEventObject(&owner);
    owner.GetEventHandler()->AddPendingEvent(event);
}
