// What dataset.run and dataset.sweep share: the job's own copy of the dataset's input, a
// worker thread that is cancelled and joined however the waiting thread leaves, and the wait
// in short steps with the GIL released that delivers reports and checks for signals.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "model/Dataset.h"
#include "solver/Solve.h"

namespace py = pybind11;

// How often the waiting thread looks at signals and at the job's reports.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// The job's own copy of the dataset's input, so Python may change the dataset meanwhile.
struct InputCopy {
    mxNodeArray nodes;
    mxWireArray wires;
    mxGeneratorArray generators;
    mxLoadArray loads;
    mxNetworkArray networks;
    SimulationOptions options;

    explicit InputCopy(const Dataset& d) : options(d.options) {
        nodes.CopyKeepingCapacity(d.nodes);
        wires.CopyKeepingCapacity(d.wires);
        generators.CopyKeepingCapacity(d.generators);
        loads.CopyKeepingCapacity(d.loads);
        networks.CopyKeepingCapacity(d.networks);
    }
    SolveInput Input(double referenceImpedance) const {
        SolveInput in{nodes, wires, generators, loads, options, referenceImpedance};
        in.networks = &networks;
        return in;
    }
};

// A message of the core without its line ends, as Python shows exception texts.
inline std::string WithoutNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Runs job on a worker thread with the given control; finished is called on that thread when
// the job has ended. An exception of the job ends it as failed ("Error! " and its text; what
// names the job for one that is not a std::exception). Whatever way the waiting thread
// leaves (a result, a Python exception), the job is cancelled if still running and joined.
template <typename Result>
class WorkerThread {
public:
    WorkerThread(SolveControl& control, std::function<Result()> job, std::function<void()> finished,
                 const char* what)
        : control_(control) {
        thread_ = std::thread([this, job = std::move(job), finished = std::move(finished), what] {
            try {
                result_ = job();
            } catch (const std::exception& e) {
                result_.status = SolveStatus::Failed;
                result_.error = std::string("Error! ") + e.what() + "\n";
            } catch (...) {
                result_.status = SolveStatus::Failed;
                result_.error =
                    std::string("Error! The ") + what + " ended with an unknown error.\n";
            }
            finished();
        });
    }
    ~WorkerThread() {
        if (!thread_.joinable()) return;
        control_.Cancel();
        py::gil_scoped_release unlocked;
        thread_.join();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits in steps of kPollInterval with the GIL released: after each, deliver() hands the
    // reports to Python and signals are checked (Ctrl-C raises KeyboardInterrupt, which
    // leaves through the destructor). wait(interval) returns true once the job has finished.
    template <typename Wait, typename Deliver>
    Result WaitAndJoin(Wait wait, Deliver deliver) {
        for (;;) {
            bool finished;
            {
                py::gil_scoped_release unlocked;
                finished = wait(kPollInterval);
            }
            deliver();
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (finished) break;
        }
        {
            py::gil_scoped_release unlocked;
            thread_.join();
        }
        return std::move(result_);
    }

private:
    SolveControl& control_;
    Result result_;
    std::thread thread_;
};
