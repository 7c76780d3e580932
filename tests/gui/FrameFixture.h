// A fresh document and main frame per test, started as the program starts, with the frame's
// questions answered by a ScriptedPrompter.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/menu.h>
#include <wx/time.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <string>

#include "gui/TheApp.h"
#include "gui/TheFrame.h"
#include "tests/gui/ScriptedPrompter.h"
#include "view/TheGLContext.h"

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        frame = TheApp::Get().StartUp();
        ASSERT_NE(frame, nullptr);
        auto scripted = std::make_unique<ScriptedPrompter>();
        prompter = scripted.get();
        frame->SetPrompter(std::move(scripted));
        Pump();
        // The canvas makes its GL context when it first paints, as the window system maps the
        // frame: the tests read the views back, so they start once it has.
        ASSERT_TRUE(WaitUntil([this] { return frame->GetGLContext()->IsInitialised(); }))
            << "the 3D view never painted";
        // What the frame does once the view has drawn (the toolbar joins the layout).
        Pump();
    }

    void TearDown() override {
        if (frame != nullptr) prompter->ExpectScriptUsed();
        DestroyFrame();
        TheApp::Get().DeleteProject();
    }

    // Runs the frame's command as a menu choice does.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }

    // The menu item's check mark after the update rules have run.
    bool Checked(int id) {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame->GetMenuBar()->IsChecked(id);
    }

    // Pumps until the simulation job started last has ended (its end notification handled);
    // true when it ended within the time allowed.
    bool WaitForRun(int seconds = 120) {
        const wxLongLong until = wxGetLocalTimeMillis() + 1000LL * seconds;
        while (frame->simulationRunning && wxGetLocalTimeMillis() < until) {
            Pump(1);
            wxMilliSleep(1);
        }
        Pump(1);
        return !frame->simulationRunning;
    }

    // A simulation command, then its whole run.
    void Simulate(int id) {
        Command(id);
        ASSERT_TRUE(WaitForRun()) << "the run did not end";
    }

    // Pumps until done() holds, for at most the given time (the window system maps, lays out
    // and paints in its own time, later still on a loaded machine); true when it held.
    template <class Done>
    static bool WaitUntil(Done done, int seconds = 20) {
        const wxLongLong until = wxGetLocalTimeMillis() + 1000LL * seconds;
        while (!done()) {
            if (wxGetLocalTimeMillis() >= until) return false;
            Pump(1);
            wxMilliSleep(5);
        }
        return true;
    }

    static void Pump(int rounds = 5) {
        for (int i = 0; i < rounds; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxTheApp->ProcessIdle();
        }
    }

    // Pumps until the main frame is gone; true when it went.
    bool WaitForFrameGone() {
        for (int i = 0; i < 200 && !wxTopLevelWindows.empty(); ++i) Pump(1);
        return wxTopLevelWindows.empty();
    }

    void DestroyFrame() {
        if (frame != nullptr && !wxTopLevelWindows.empty()) frame->Destroy();
        frame = nullptr;
        prompter = nullptr;
        WaitForFrameGone();
    }

    Project& project() { return frame->GetProject(); }

    TheFrame* frame = nullptr;
    ScriptedPrompter* prompter = nullptr;
};
