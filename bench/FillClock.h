// The fill's time in a solve, read from the run's log: wall-clock and the processor time of
// all the process's threads between "SGANT started." and "SGANT finished." (what the fill
// costs, whatever else the machine runs meanwhile). Given a control, it cancels the run as
// soon as the fill has finished, so a measurement need not wait for the factorisation.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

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

// The median wall-clock and processor seconds of the fill in `repeat` solves of the dataset
// (as the bench structures are solved: 50 segments a wavelength); with stopAfterFill each
// solve is cancelled once its fill has finished. ok is false, with the solve's error, when a
// fill did not finish (or, run whole, the solve did not complete).
struct MedianFill {
    double wall = 0, cpu = 0;
    bool ok = true;
    std::string error;
};

inline MedianFill MedianFillSeconds(const Dataset& d, int repeat, bool stopAfterFill) {
    std::vector<double> times, cpus;
    for (int r = 0; r < repeat; ++r) {
        SolveControl control;
        FillClock clock(stopAfterFill ? &control : nullptr);
        control.observer = &clock;
        const SolveResult result = Solve(InputOf(d, 50), control);
        if (!clock.finished || (!stopAfterFill && result.status != SolveStatus::Completed)) {
            MedianFill failed;
            failed.ok = false;
            failed.error = result.error;
            return failed;
        }
        times.push_back(clock.seconds);
        cpus.push_back(clock.cpuSeconds);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpus.begin(), cpus.end());
    MedianFill m;
    m.wall = times[times.size() / 2];
    m.cpu = cpus[cpus.size() / 2];
    return m;
}
