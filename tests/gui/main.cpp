// GUI test entry: the real application object on the display given by the environment, wx
// asserts turned into test failures and wx logging sent to stderr, so nothing modal can hang
// a headless run. Listing the tests opens no display.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "gui/TheApp.h"

// Last: Xlib defines macros (None, Status, Bool) that would clash with the headers above.
#include <X11/Xlib.h>

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

// Waits until the X server takes a connection. Under a parallel test run on a loaded machine
// the server can refuse a client for a moment (its listen queue full while dozens of test
// processes connect at once); the toolkit's own start-up gives up at the first refusal, so
// the test process would end before any test ran. Gives up after about ten seconds.
bool WaitForDisplay() {
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this program rather than fork a process with toolkit threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    WaitForDisplay();
    wxApp::SetInstance(new TheApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "test_gui: cannot initialise the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    const int status = RUN_ALL_TESTS();
    wxEntryCleanup();
    return status;
}
