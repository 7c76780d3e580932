// One simulation job of the desktop program. It runs on the GUI thread, called directly by the
// frame's Simulate commands (no second thread is started): the run's log and gauge go to the
// status window as they happen and are drawn a few times a second while user input waits, a
// finished dataset gets its result display lists marked for a rebuild, and the frame is notified
// through its event queue after each dataset and at the end.
#pragma once

#include <wx/eventfilter.h>
#include <wx/window.h>
// wx/weakref.h uses std::is_base_of without including its header.
// clang-format off
#include <type_traits>
#include <wx/weakref.h>
// clang-format on

#include <chrono>
#include <vector>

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
    void JobEnded() override;
    void RefreshView() override;
    void StageProgress(const char* stage, double done, double total) override;

    // Close requests (a window's close box) that arrived while the run was drawing; they are
    // made again once the run is over.
    const std::vector<wxWeakRef<wxWindow>>& DeferredCloses() const { return inputWait_.closes; }

private:
    // While the window system's events are handled during the run, keyboard and mouse events
    // that reach a window anyway (pointer motion, enter and leave) are dropped before any
    // handler sees them, and a close request is refused and remembered.
    class InputWait : public wxEventFilter {
    public:
        int FilterEvent(wxEvent& event) override;
        std::vector<wxWeakRef<wxWindow>> closes;
    };

    void Notify(long datasetIndex);
    // Lets the window system draw what was just written, at most every kDrawInterval unless
    // forced.
    void ShowNow(bool force);

    InputWait inputWait_;
    std::chrono::steady_clock::time_point lastProgress_{};
    std::chrono::steady_clock::time_point lastDrawn_{};
    bool progressShown_ = false;
    bool drawn_ = false;
};
