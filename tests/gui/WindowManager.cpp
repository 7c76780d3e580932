#include "tests/gui/WindowManager.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

Display* Dpy(void* d) {
    return static_cast<Display*>(d);
}

// Polls until done() holds, for at most ten seconds.
template <class Done>
bool PollFor(Done done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return done();
}

}  // namespace

bool TestWindowManager::Running() const {
    if (display_ == nullptr) return false;
    Display* d = Dpy(display_);
    const std::string name = "WM_S" + std::to_string(DefaultScreen(d));
    const Atom selection = XInternAtom(d, name.c_str(), False);
    return XGetSelectionOwner(d, selection) != None;
}

bool TestWindowManager::Start(std::string& error) {
    if (display_ == nullptr) display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        error = "no X display";
        return false;
    }
    if (Running()) return true;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    char program[] = "openbox", option[] = "--sm-disable";
    char* argv[] = {program, option, nullptr};
    const int spawned = posix_spawnp(&pid_, program, &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        pid_ = 0;
        error = "openbox could not be started (scripts/test.sh installs it)";
        return false;
    }
    bool ended = false;
    const bool up = PollFor([&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) ended = true;
        return ended || Running();
    });
    if (ended) {
        pid_ = 0;
        error = "openbox ended at once (is it installed?)";
        return false;
    }
    if (!up) {
        error = "openbox did not take the screen within ten seconds";
        return false;
    }
    return true;
}

void TestWindowManager::Stop() {
    if (pid_ != 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        PollFor([this] { return !Running(); });
    }
    if (display_ != nullptr) XCloseDisplay(Dpy(display_));
    display_ = nullptr;
}
