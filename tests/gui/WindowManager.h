// A window manager (openbox) started on the tests' own X server, for the tests that need one,
// and stopped again after them. Kept apart from the tests: Xlib's macros clash with
// GoogleTest's names.
#pragma once

#include <sys/types.h>

#include <string>

class TestWindowManager {
public:
    TestWindowManager() = default;
    ~TestWindowManager() { Stop(); }
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    // Starts openbox unless a manager runs already, and waits until it has taken the screen.
    // False with the reason in error.
    bool Start(std::string& error);
    // Stops the manager this started (one that was there before stays) and waits until the
    // screen has none.
    void Stop();
    // A manager owns the screen's WM_Sn selection while it runs (ICCCM 2.8).
    bool Running() const;

private:
    void* display_ = nullptr;  // the Xlib Display, kept out of this header
    pid_t pid_ = 0;
};
