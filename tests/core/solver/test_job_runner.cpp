// The job runner by its behaviour: reports reach the host in order and all of them, merged
// progress replaces only its own kind, a host woken by the runner misses nothing, a cancel from
// another thread stops a long solve in the stage it is in, destruction mid-run cancels and
// joins without leaving a report behind, and an exception of the job reaches the host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SolverFixtures.h"
#include "solver/JobRunner.h"

namespace {

constexpr auto kStep = std::chrono::milliseconds(20);

// Drains as a waiting host does (Python): waits for reports, runs them, until the job's last.
void DrainToTheEnd(JobRunner& runner) {
    while (!runner.Drain()) runner.WaitForReport(kStep);
}

TEST(JobRunner, ReportsReachTheHostInOrderAndComplete) {
    struct Case {
        const char* name;
        int threads;  // of the job, each reporting its own numbered sequence
        int reportsEach;
    };
    const std::vector<Case> cases = {{"from the job's thread", 1, 20000},
                                     {"from four threads of the job", 4, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int>> seen(static_cast<size_t>(c.threads));
        std::vector<std::thread::id> ranOn;
        int finishedAt = -1, ran = 0;
        bool failed = true;
        JobRunner runner;
        runner.Start(
            [&](JobContext& job) {
                std::vector<std::thread> pool;
                for (int t = 0; t < c.threads; ++t)
                    pool.emplace_back([&, t] {
                        for (int i = 0; i < c.reportsEach; ++i)
                            job.Report([&, t, i] {
                                seen[static_cast<size_t>(t)].push_back(i);
                                if (ranOn.empty() || ranOn.back() != std::this_thread::get_id())
                                    ranOn.push_back(std::this_thread::get_id());
                                ++ran;
                            });
                    });
                for (std::thread& t : pool) t.join();
            },
            [&](std::exception_ptr error) {
                failed = error != nullptr;
                finishedAt = ran;
            });
        DrainToTheEnd(runner);
        runner.Join();
        EXPECT_TRUE(runner.Ended());
        EXPECT_FALSE(failed);
        EXPECT_EQ(finishedAt, c.threads * c.reportsEach) << "the end comes after every report";
        ASSERT_EQ(ranOn.size(), 1u);
        EXPECT_EQ(ranOn[0], std::this_thread::get_id()) << "reports run on the host's thread";
        for (int t = 0; t < c.threads; ++t) {
            const std::vector<int>& s = seen[static_cast<size_t>(t)];
            ASSERT_EQ(static_cast<int>(s.size()), c.reportsEach) << "thread " << t;
            for (int i = 0; i < c.reportsEach; ++i) ASSERT_EQ(s[static_cast<size_t>(i)], i);
        }
        EXPECT_TRUE(runner.Drain()) << "a drain after the end runs nothing and says it ended";
    }
}

TEST(JobRunner, MergedProgressReplacesOnlyTheLastReportOfItsKey) {
    std::vector<std::string> ran;
    JobRunner runner;
    runner.Start(
        [&](JobContext& job) {
            auto say = [&](const char* text, int key) {
                job.Report([&ran, text] { ran.push_back(text); }, key);
            };
            say("log A", 0);
            say("SGANT 10%", 1);
            say("SGANT 20%", 1);  // replaces 10 %
            say("log B", 0);
            say("SGANT 30%", 1);  // kept: the report before it is a log line
            say("GANT1 5%", 2);
            say("SGANT 40%", 1);  // kept: the report before it is of another key
            say("SGANT 50%", 1);  // replaces 40 %
        },
        {});
    // The job has queued everything before the host looks.
    runner.Join();
    EXPECT_TRUE(runner.Drain());
    EXPECT_EQ(ran, (std::vector<std::string>{"log A", "SGANT 20%", "log B", "SGANT 30%", "GANT1 5%",
                                             "SGANT 50%"}));
}

// A host that drains only when the runner wakes it, as the desktop drains from the event the
// wake function posts.
class WokenHost {
public:
    std::function<void()> Wake() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++wakes_;
            woken_.notify_all();
        };
    }
    // Drains once per wake until the job has ended; false if no wake came for a long while
    // (a report left without a wake would leave the host waiting).
    bool Serve(JobRunner& runner) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!woken_.wait_for(lock, std::chrono::seconds(60), [&] { return wakes_ > 0; }))
                    return false;
                --wakes_;
            }
            if (runner.Drain()) return true;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

TEST(JobRunner, AHostDrainingOnlyWhenWokenGetsEveryReport) {
    WokenHost host;
    JobRunner runner(host.Wake());
    std::vector<int> seen;
    constexpr int kReports = 20000;
    runner.Start(
        [&](JobContext& job) {
            for (int i = 0; i < kReports; ++i) {
                job.Report([&seen, i] { seen.push_back(i); });
                if (i % 1000 == 0) std::this_thread::yield();
            }
        },
        {});
    ASSERT_TRUE(host.Serve(runner)) << "a report was left without a wake";
    ASSERT_EQ(static_cast<int>(seen.size()), kReports);
    for (int i = 0; i < kReports; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(JobRunner, ADrainRunsWhatWasQueuedWhenItBeganAndAnnouncesTheRest) {
    // Reports that come while the host drains wait for its next drain, announced by a wake,
    // so a job that keeps reporting cannot keep the host from its own events.
    std::atomic<int> wakes{0};
    JobRunner runner([&] { ++wakes; });
    std::mutex mutex;
    std::condition_variable changed;
    bool firstRan = false, moreQueued = false;
    int wakesWhenQueued = -1;
    std::vector<std::string> seen;
    runner.Start(
        [&](JobContext& job) {
            job.Report([&] {
                seen.push_back("first");
                std::unique_lock<std::mutex> lock(mutex);
                firstRan = true;
                changed.notify_all();
                changed.wait(lock, [&] { return moreQueued; });
                wakesWhenQueued = wakes.load();
            });
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return firstRan; });
            job.Report([&] { seen.push_back("second"); });
            job.Report([&] { seen.push_back("third"); });
            moreQueued = true;
            changed.notify_all();
        },
        {});
    while (!runner.WaitForReport(kStep)) {
    }
    EXPECT_FALSE(runner.Drain());
    EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
    EXPECT_GT(wakes.load(), wakesWhenQueued) << "the reports left are announced by a wake";
    DrainToTheEnd(runner);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(JobRunner, ADrainFromInsideAReportLeavesTheOrderToTheOuterOne) {
    JobRunner runner;
    std::vector<int> seen;
    runner.Start(
        [&](JobContext& job) {
            job.Report([&] {
                seen.push_back(0);
                // A nested event loop of the host drains again: it must not run report 1
                // before report 0 has finished.
                runner.Drain();
                seen.push_back(1);
            });
            job.Report([&] { seen.push_back(2); });
        },
        {});
    runner.Join();
    EXPECT_TRUE(runner.Drain());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(JobRunner, AnExceptionOfTheJobReachesTheHostAsItsLastReport) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string expected;  // what() of the exception the host gets; "" for a non-standard one
    };
    const std::vector<Case> cases = {
        {"a std::exception", [] { throw std::runtime_error("the fill ran out of pairs"); },
         "the fill ran out of pairs"},
        {"a std::bad_alloc", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
        {"not a std::exception", [] { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        std::string what = "(no error)";
        JobRunner runner;
        runner.Start(
            [&](JobContext& job) {
                job.Report([&] { ran.push_back("first"); });
                job.Report([&] { ran.push_back("second"); });
                c.fail();
                job.Report([&] { ran.push_back("never"); });
            },
            [&](std::exception_ptr error) {
                ran.push_back("finished");
                ASSERT_NE(error, nullptr);
                what = ExceptionText(error);
            });
        DrainToTheEnd(runner);
        EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "finished"}));
        EXPECT_EQ(what, c.expected);
    }
}

// What the host has been told of a solve.
struct SolveSeen {
    std::vector<std::string> texts;
    std::vector<StageEvent> events;
};

// What the solve did after the cancel, counted on the solving thread.
struct AfterCancel {
    int reports = 0, progress = 0, stageEvents = 0;
};

// Reports a solve's events to its host and holds the solve at the first progress report of
// SGANT until the runner's cancel flag is raised, so the cancel comes while the fill runs.
class HeldSolve : public SolveObserver {
public:
    HeldSolve(JobContext& job, SolveSeen& seen) : job_(job), seen_(seen) {}
    void Log(const std::string& text) override {
        SolveSeen& seen = seen_;
        job_.Report([&seen, text] { seen.texts.push_back(text); });
        if (released_) ++after.reports;
    }
    void OnStage(const StageEvent& e) override {
        SolveSeen& seen = seen_;
        job_.Report([&seen, e] { seen.events.push_back(e); });
        if (released_) {
            ++after.reports;
            if (e.kind == StageEvent::Kind::Progress)
                ++after.progress;
            else
                ++after.stageEvents;
            return;
        }
        if (e.kind != StageEvent::Kind::Progress || e.stage != SolveStage::SGANT) return;
        // Bounded, so that a failed test cannot hold the solve for ever.
        for (int i = 0; i < 120000 && !job_.Cancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        released_ = true;
    }
    AfterCancel after;

private:
    JobContext& job_;
    SolveSeen& seen_;
    bool released_ = false;
};

TEST(JobRunner, ACancelFromAnotherThreadStopsALongSolveInItsStage) {
    // 2000 segments: a fill of four million pairs, far longer than the stop may take.
    const Dataset d = MakeDipole(20, 2000);
    JobRunner runner;
    runner.Control().threads = 2;
    SolveResult solved;
    SolveSeen seen;
    AfterCancel after;
    runner.Start(
        [&](JobContext& job) {
            HeldSolve observer(job, seen);
            job.control.observer = &observer;
            solved = Solve(InputOf(d, 50), job.control);
            job.control.observer = nullptr;
            after = observer.after;
        },
        {});
    // The host sees the fill under way; another thread cancels.
    std::thread canceller;
    while (!runner.Drain()) {
        if (!canceller.joinable() && !seen.events.empty() &&
            seen.events.back().kind == StageEvent::Kind::Progress)
            canceller = std::thread([&] { runner.Cancel(); });
        runner.WaitForReport(kStep);
    }
    ASSERT_TRUE(canceller.joinable()) << "the host never saw the fill under way";
    canceller.join();
    runner.Join();
    EXPECT_EQ(solved.status, SolveStatus::Cancelled) << solved.error;
    EXPECT_EQ(solved.results.impedanceMatrix.size, 0);
    // The bound, as a property of what the solve did after the flag: the fill did not run on
    // to its end (no Finished, no later stage, no log line) and made at most one more progress
    // report (the fill reports at most every 250 ms, and looks at the flag at every row).
    EXPECT_EQ(after.stageEvents, 0);
    EXPECT_LE(after.progress, 1);
    EXPECT_EQ(after.reports, after.progress);
    ASSERT_FALSE(seen.texts.empty());
    EXPECT_EQ(seen.texts.back(), "SGANT started.\n");
    ASSERT_FALSE(seen.events.empty());
    EXPECT_EQ(seen.events.back().stage, SolveStage::SGANT);
}

TEST(JobRunner, DestructionMidRunCancelsJoinsAndDropsTheReportsLeft) {
    struct Case {
        const char* name;
        bool solve;  // a long solve; else a loop that looks at the flag
    };
    for (const Case& c : {Case{"a loop on the flag", false}, Case{"a long solve", true}}) {
        SCOPED_TRACE(c.name);
        // Every report holds a share of this; a report left undestroyed keeps it.
        auto held = std::make_shared<int>(0);
        std::atomic<bool> jobEnded{false};
        SolveStatus status = SolveStatus::Completed;
        bool finishedRan = false;
        const Dataset d = MakeDipole(20, 3000);
        struct Reporter : SolveObserver {
            JobContext* job = nullptr;
            std::shared_ptr<int> held;
            void Log(const std::string&) override {
                job->Report([h = held] { ++*h; });
            }
            void OnStage(const StageEvent&) override {
                job->Report([h = held] { ++*h; });
            }
        };
        {
            JobRunner runner;
            runner.Control().threads = 2;
            runner.Start(
                [&, held](JobContext& job) {
                    if (c.solve) {
                        Reporter reporter;
                        reporter.job = &job;
                        reporter.held = held;
                        job.control.observer = &reporter;
                        status = Solve(InputOf(d, 50), job.control).status;
                        job.control.observer = nullptr;
                    } else {
                        while (!job.Cancelled()) job.Report([h = held] { ++*h; });
                        status = SolveStatus::Cancelled;
                    }
                    jobEnded = true;
                },
                [&](std::exception_ptr) { finishedRan = true; });
            // Under way: reports have come, and are left undrained.
            while (!runner.WaitForReport(kStep)) {
            }
            EXPECT_FALSE(jobEnded.load());
        }
        EXPECT_TRUE(jobEnded.load()) << "the destructor joined the job";
        EXPECT_EQ(status, SolveStatus::Cancelled);
        EXPECT_FALSE(finishedRan) << "reports left are destroyed, not run";
        EXPECT_EQ(held.use_count(), 1) << "no report outlived the runner";
        EXPECT_EQ(*held, 0);
    }
}

}  // namespace
