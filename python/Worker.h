// What dataset.run and dataset.sweep share: a job of the core's runner on its worker thread,
// waited for in short steps with the GIL released (its reports delivered to Python and signals
// checked after each), cancelled and joined however the waiting thread leaves; and the cancel
// token that gives the job's cancel flag to other Python threads.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "solver/JobRunner.h"
#include "solver/Solve.h"

namespace py = pybind11;

// How often the waiting thread looks at signals and at the job's reports.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// A message of the core without its line ends, as Python shows exception texts.
inline std::string WithoutNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// orbelix.CancelToken: cancels the runs and sweeps it is given to, from any Python thread.
// Once cancelled it stays so; a run given a cancelled token is cancelled at its start.
class CancelToken {
public:
    void Cancel() {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        for (JobRunner* runner : runners_) runner->Cancel();
    }
    bool Cancelled() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }
    void Attach(JobRunner& runner) {
        std::lock_guard<std::mutex> lock(mutex_);
        runners_.push_back(&runner);
        if (cancelled_) runner.Cancel();
    }
    void Detach(JobRunner& runner) {
        std::lock_guard<std::mutex> lock(mutex_);
        runners_.erase(std::remove(runners_.begin(), runners_.end(), &runner), runners_.end());
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<JobRunner*> runners_;
};

// The cancel argument of run and sweep: None or a CancelToken.
inline std::shared_ptr<CancelToken> CancelTokenOf(const py::object& cancel) {
    if (cancel.is_none()) return nullptr;
    if (!py::isinstance<CancelToken>(cancel))
        throw py::type_error("cancel must be an orbelix.CancelToken or None");
    return cancel.cast<std::shared_ptr<CancelToken>>();
}

// One job on the core's runner, waited for on the calling thread (which holds the GIL). The
// job's reports run on this thread, with the GIL; they must own no Python object (they are
// made on the worker thread), so they refer to the caller's. Whatever way the caller leaves
// (a result, a Python exception), the job is cancelled if still running and joined with the
// GIL released.
class PythonJob {
public:
    PythonJob(int threads, std::shared_ptr<CancelToken> token) : token_(std::move(token)) {
        runner_.Control().threads = threads;
        if (token_) token_->Attach(runner_);
    }
    ~PythonJob() {
        if (token_) token_->Detach(runner_);
        Stop();
    }
    PythonJob(const PythonJob&) = delete;
    PythonJob& operator=(const PythonJob&) = delete;

    // Runs job(context) -> Result on the worker thread and returns its result. An exception of
    // the job ends it as failed ("Error! " and its text; what names the job for one that is not
    // a std::exception). Waits in steps of kPollInterval with the GIL released: after each the
    // queued reports run and signals are checked. Ctrl-C raises KeyboardInterrupt, and a
    // callback's exception propagates, both after the job is cancelled and joined.
    template <typename Result, typename Job>
    Result Run(Job job, const char* what) {
        Result result;
        runner_.Start(
            [&result, job = std::move(job)](JobContext& context) { result = job(context); },
            [&result, what](std::exception_ptr error) {
                if (!error) return;
                result.status = SolveStatus::Failed;
                const std::string text = ExceptionText(error);
                result.error = text.empty() ? std::string("Error! The ") + what +
                                                  " ended with an unknown error.\n"
                                            : "Error! " + text + "\n";
            });
        try {
            for (;;) {
                {
                    py::gil_scoped_release unlocked;
                    runner_.WaitForReport(kPollInterval);
                }
                const bool ended = runner_.Drain();
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                if (ended) break;
            }
        } catch (...) {
            Stop();  // the job writes into result until it has ended
            throw;
        }
        Stop();
        return result;
    }

private:
    void Stop() {
        runner_.Cancel();
        py::gil_scoped_release unlocked;
        runner_.Join();
    }

    JobRunner runner_;
    std::shared_ptr<CancelToken> token_;
};
