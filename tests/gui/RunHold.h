// Holds a simulation run on its own thread at the first progress report of a named stage
// (so the stage is under way), until the test lets it go; given to the frame as its run tap.
#pragma once

#include <wx/app.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "solver/Run.h"

class RunHold : public RunObserver {
public:
    ~RunHold() override { Release(); }

    // The stage to hold in ("SGANT", "GANT1", "PATTERNS"); "" holds nowhere.
    void Arm(const std::string& stage) {
        std::lock_guard<std::mutex> lock(mutex_);
        stage_ = stage;
        held_ = false;
        released_ = false;
    }

    // On the GUI thread: handles events until the run is held; false after the time allowed.
    bool WaitUntilHeld(int seconds = 120) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!held_.load() && std::chrono::steady_clock::now() < until) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxMilliSleep(1);
        }
        return held_.load();
    }

    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

    // RunObserver, on the run's thread.
    void Log(const std::string&) override {}
    void SetGaugeRange(int) override {}
    void SetGaugeValue(int) override {}
    void DatasetFinished(int) override {}
    void JobEnded() override {}
    void StageProgress(const char* stage, double, double) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (released_ || stage_ != stage) return;
        held_ = true;
        // Bounded, so that a failed test cannot leave the run waiting for ever.
        wake_.wait_for(lock, std::chrono::seconds(120), [&] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string stage_;
    std::atomic<bool> held_{false};
    bool released_ = true;
};
