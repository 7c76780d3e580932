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

// Starts the toolkit on the display of the environment, trying again for up to half a
// minute: under a parallel test run on a loaded machine the display was seen to refuse a start
// now and then (the toolkit gives up at the first failure, and the test process would end
// before any test ran). A failed start deletes the application object, so every try makes a
// new one. The probe's connection stays open until the toolkit has its own: an X server whose
// last client leaves resets itself, and a toolkit connecting during that reset fails.
bool StartToolkit(int& argc, char** argv) {
    // wx logging goes to stderr from the start: a failed start logs its reason, and the
    // toolkit's own log target would show it in a modal box on the next try.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Display* probe = XOpenDisplay(nullptr);
        if (!probe) continue;
        wxApp::SetInstance(new TheApp);
        const bool started = wxEntryStart(argc, argv);
        XCloseDisplay(probe);
        if (started) return true;
        std::fprintf(stderr, "test_gui: the toolkit did not start (try %d)\n", attempt + 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this program rather than fork a process with toolkit threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    if (!StartToolkit(argc, argv)) {
        std::fprintf(stderr, "test_gui: cannot initialise the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    wxInitAllImageHandlers();
    const int status = RUN_ALL_TESTS();
    wxEntryCleanup();
    return status;
}
