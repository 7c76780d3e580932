// The fill's time in a solve, read from the run's log: wall-clock and the processor time of
// all the process's threads between "SGANT started." and "SGANT finished." (what the fill
// costs, whatever else the machine runs meanwhile). Given a control, it cancels the run as
// soon as the fill has finished, so a measurement need not wait for the factorisation.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

#include "solver/Solve.h"

class FillClock : public SolveObserver {
public:
    explicit FillClock(SolveControl* cancelAfterFill = nullptr) : control_(cancelAfterFill) {}
    void Log(const std::string& text) override {
        const auto now = std::chrono::steady_clock::now();
        const std::clock_t cpu = std::clock();
        if (text == "SGANT started.\n") {
            start_ = now;
            cpuStart_ = cpu;
        }
        if (text == "SGANT finished.\n") {
            seconds = std::chrono::duration<double>(now - start_).count();
            cpuSeconds = static_cast<double>(cpu - cpuStart_) / CLOCKS_PER_SEC;
            finished = true;
            if (control_) control_->Cancel();
        }
    }
    double seconds = 0, cpuSeconds = 0;
    bool finished = false;

private:
    SolveControl* control_;
    std::chrono::steady_clock::time_point start_;
    std::clock_t cpuStart_ = 0;
};
