// How fast a solve refuses what it cannot do and stops when cancelled.
//   solve_limits checks      times the checks of models of up to 1,000,000 wires until refusal
//   solve_limits cancel N    cancels an N-segment wire in each stage and times the stop
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "BenchStructures.h"
#include "model/Dataset.h"
#include "solver/Solve.h"
#include "solver/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// W wires of one segment each: a chain along x (joined: W - 1 modes), or W separate parallel
// wires (no mode), or a chain whose last wire repeats the first (duplicate wires).
Dataset Model(int32_t wires, const char* kind) {
    Dataset d;
    const bool chain = std::strcmp(kind, "separate") != 0;
    d.nodes.Reserve(2 * wires + 3);
    d.wires.Reserve(wires + 3);
    if (chain) {
        for (int32_t i = 0; i <= wires; ++i) d.nodes.Append(At(0.01 * i, 0, 0));
    } else {
        for (int32_t i = 0; i < wires; ++i) {
            d.nodes.Append(At(0.01 * i, 0, 0));
            d.nodes.Append(At(0.01 * i, 0, 0.01));
        }
    }
    for (int32_t i = 0; i < wires; ++i) {
        Wire w;
        w.node1 = chain ? i + 1 : 2 * i + 1;
        w.node2 = chain ? i + 2 : 2 * i + 2;
        w.segments = 1;
        d.wires.Append(w);
    }
    if (std::strcmp(kind, "duplicate") == 0) d.wires.At(wires - 1) = d.wires.At(0);
    Generator g;
    g.wire = 1;
    g.position = 0;
    d.generators.Append(g);
    return d;
}

int Checks() {
    std::printf("%-34s %10s  %s\n", "model", "seconds", "outcome");
    for (int32_t wires : {200000, 1000000}) {
        for (const char* kind : {"chain", "separate", "duplicate"}) {
            const Dataset d = Model(wires, kind);
            SolveControl control;
            const auto t0 = Clock::now();
            const SolveResult r = Solve(InputOf(d, 50), control);
            const double s = Seconds(Clock::now() - t0);
            std::string what = r.status == SolveStatus::Completed ? "completed" : r.error;
            if (what.size() > 90) what = what.substr(0, 90) + "...";
            if (!what.empty() && what.back() == '\n') what.pop_back();
            std::printf("%8d wires, %-19s %10.3f  %s\n", wires, kind, s, what.c_str());
        }
    }
    return 0;
}

// Cancels from another thread at the first progress report of a stage and times the stop.
class Canceller : public SolveObserver {
public:
    Canceller(SolveControl& control, const char* stage) : control_(control), stage_(stage) {}
    void OnStage(const StageEvent& e) override {
        if (e.kind != StageEvent::Kind::Progress || std::strcmp(e.Name(), stage_) != 0 || asked_)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        asked_ = true;
        wake_.notify_all();
    }
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return asked_ || done_; });
        if (done_) return;
        lock.unlock();
        // Into the stage, away from the report itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancelledAt = Clock::now();
        control_.Cancel();
    }
    void Done() {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        wake_.notify_all();
    }
    Clock::time_point cancelledAt;

private:
    SolveControl& control_;
    const char* stage_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false, done_ = false;
};

int Cancel(int32_t segments) {
    Dataset d = StraightWire(segments);
    d.options.pattern3DStep = 1;  // 64442 directions: a PATTERNS stage long enough to cancel
    for (const char* stage : {"SGANT", "GANT1", "PATTERNS"}) {
        SolveControl control;
        Canceller canceller(control, stage);
        control.observer = &canceller;
        std::thread other([&] { canceller.Run(); });
        const SolveResult r = Solve(InputOf(d, 50), control);
        const auto stopped = Clock::now();
        canceller.Done();
        other.join();
        if (r.status != SolveStatus::Cancelled) {
            std::printf("%-9s not cancelled (the stage ended first)\n", stage);
            continue;
        }
        std::printf("%-9s stopped %.3f s after the cancel\n", stage, Seconds(stopped - canceller.cancelledAt));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RestartWithPassiveWaiting(argv);  // the threads wait as in the batch runner
    if (argc == 2 && std::strcmp(argv[1], "checks") == 0) return Checks();
    if (argc == 3 && std::strcmp(argv[1], "cancel") == 0) return Cancel(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: solve_limits checks | solve_limits cancel N\n");
    return 2;
}
