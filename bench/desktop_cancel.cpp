// How soon the desktop program's Cancel ends a run: the whole path from the status window's
// button through the worker thread's stop to the end notification handled on the GUI thread.
//   xvfb-run -a desktop_cancel N    an N-segment wire ten wavelengths long, cancelled 0.1 s
//                                   after the status bar first shows each long stage's progress
#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/CommandIds.h"
#include "gui/TheApp.h"
#include "gui/TheFrame.h"
#include "gui/TheStatusDialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void Pump() {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(1);
}

// Pumps until done() or the time is up; false on the time.
template <typename Done>
bool PumpUntil(Done done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > until) return false;
        Pump();
    }
    return true;
}

int Measure(TheFrame& frame, int segments) {
    Dataset& d = frame.GetProject().DatasetAt(0);
    // 300 MHz: ten wavelengths, radius 0.5 mm (shorter segments than its diameter are refused).
    d.nodes.At(0).x = d.nodes.At(1).x = 0;
    d.nodes.At(0).y = d.nodes.At(1).y = 0;
    d.nodes.At(0).z = 5;
    d.nodes.At(1).z = -5;
    d.wires.At(0).segments = segments;
    d.options.wireRadius = 0.0005;
    d.options.pattern3DStep = 1;
    std::printf("desktop cancel, %d segments: time from Cancel to the end of the run\n", segments);
    for (const char* stage : {"SGANT", "GANT1", "PATTERNS"}) {
        wxCommandEvent simulate(wxEVT_MENU, kIdSimulateCurrent);
        frame.ProcessWindowEvent(simulate);
        const std::string prefix = stage;
        const bool inStage = PumpUntil(
            [&] {
                return frame.GetStatusBar()->GetStatusText(0).StartsWith(prefix) ||
                       !frame.simulationRunning;
            },
            600);
        if (!inStage || !frame.simulationRunning) {
            std::printf("  %-9s the run ended before the stage showed progress\n", stage);
            continue;
        }
        const auto shown = Clock::now();
        PumpUntil([&] { return Seconds(Clock::now() - shown) > 0.1; }, 1);
        TheStatusDialog& status = *frame.GetStatusDialog();
        wxCommandEvent click(wxEVT_BUTTON, status.closeButton->GetId());
        click.SetEventObject(status.closeButton);
        const auto pressed = Clock::now();
        status.closeButton->ProcessWindowEvent(click);
        if (!PumpUntil([&] { return !frame.simulationRunning; }, 60)) {
            std::printf("  %-9s no end within 60 s\n", stage);
            return 1;
        }
        std::printf("  %-9s %.3f s (%s)\n", stage, Seconds(Clock::now() - pressed),
                    frame.LastRunOutcome() == RunOutcome::Cancelled ? "cancelled" : "completed");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int segments = argc == 2 ? std::atoi(argv[1]) : 0;
    if (segments < 10) {
        std::fprintf(stderr, "usage: desktop_cancel N   (N >= 10 segments, on a display)\n");
        return 2;
    }
    wxApp::SetInstance(new TheApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "desktop_cancel: cannot initialise the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    TheFrame* frame = TheApp::Get().StartUp();
    const int status = frame != nullptr ? Measure(*frame, segments) : 1;
    if (frame != nullptr) frame->Destroy();
    for (int i = 0; i < 20; ++i) Pump();
    TheApp::Get().DeleteProject();
    wxEntryCleanup();
    return status;
}
