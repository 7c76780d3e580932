// One job of a host (the desktop, the Python module, an optimiser) on a worker thread: its
// SolveControl, the queue of reports it hands to the host, cancel, and a join on destruction.
//
// The job runs on the worker thread and never calls into the host: what the host must do (show
// a log line, store results, call back into Python) it queues as a report. The host runs the
// reports on its own thread, in the order they were queued, whenever it drains the queue: the
// desktop from an event the wake function posts, Python between short waits with the GIL
// released. The job's last report is the runner's own: the exception the job ended with, if
// any, reaches the host there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "solver/Solve.h"

class JobRunner;

// What the job sees of its runner, on the worker thread.
class JobContext {
public:
    // The job's control: the runner's cancel flag, the threads and memory budget the host set.
    SolveControl& control;

    bool Cancelled() const { return control.Cancelled(); }

    // Queues onHost to run on the host's thread after every report queued before it. A report
    // with a merge key other than 0 takes the place of the last queued report when that has the
    // same key: progress the host has not taken yet is replaced by newer progress instead of
    // piling up behind a slow host. Any thread of the job may report.
    void Report(std::function<void()> onHost, int mergeKey = 0);

private:
    friend class JobRunner;
    JobContext(JobRunner& runner, SolveControl& c) : control(c), runner_(runner) {}
    JobRunner& runner_;
};

class JobRunner {
public:
    using Job = std::function<void(JobContext&)>;
    // The job's last report: error is null when the job returned, else what it threw.
    using Finished = std::function<void(std::exception_ptr error)>;

    // wake, when given, is called (on the thread that reported) each time a report arrives in an
    // empty queue, and by Drain when it leaves reports for later: the host then drains again.
    explicit JobRunner(std::function<void()> wake = {});
    // Cancels a job still running and waits for its thread. Reports not drained are destroyed
    // without running, on this thread.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // The control the job will get: set its threads and memory budget before Start.
    SolveControl& Control() { return control_; }

    // Starts the job on the worker thread and returns at once; one job per runner.
    void Start(Job job, Finished finished);
    // Any thread: raises the cancel flag (a solve stops within a fraction of a second).
    void Cancel() { control_.Cancel(); }
    bool CancelRequested() const { return control_.Cancelled(); }

    // On the host's thread: runs the reports that were queued when it was called, in order;
    // reports queued meanwhile wait for the next call (so a busy job cannot keep the host from
    // its own events). True once the job's last report has run. A call from inside a report
    // (a host's nested event loop) returns at once, leaving the order to the outer call. A
    // report that throws leaves the reports after it queued.
    bool Drain();
    // Waits until a report is queued, or the interval has passed; true when reports wait.
    bool WaitForReport(std::chrono::milliseconds interval);
    // The job's last report has run.
    bool Ended() const { return ended_; }
    // Waits for the worker thread; once Drain has returned true this returns at once.
    void Join();

private:
    friend class JobContext;
    struct Item {
        std::function<void()> run;
        int mergeKey = 0;
        bool last = false;
    };
    void Queue(Item item);

    std::function<void()> wake_;
    SolveControl control_;
    std::mutex mutex_;
    std::condition_variable reported_;
    std::deque<Item> queue_;  // guarded by mutex_
    std::thread worker_;
    bool draining_ = false;  // host thread only
    bool ended_ = false;     // host thread only
};

// What the exception a job ended with says: its what(), or "" when it is no std::exception.
std::string ExceptionText(std::exception_ptr error);
