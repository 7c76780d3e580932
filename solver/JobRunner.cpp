// The job runner: a worker thread with its control, and the report queue between the job and
// its host.
#include "solver/JobRunner.h"

#include <utility>

void JobContext::Report(std::function<void()> onHost, int mergeKey) {
    runner_.Queue(JobRunner::Item{std::move(onHost), mergeKey, false});
}

JobRunner::JobRunner(std::function<void()> wake) : wake_(std::move(wake)) {}

JobRunner::~JobRunner() {
    Cancel();
    Join();
}

void JobRunner::Start(Job job, Finished finished) {
    worker_ = std::thread([this, job = std::move(job), finished = std::move(finished)]() mutable {
        JobContext context(*this, control_);
        std::exception_ptr error;
        try {
            job(context);
        } catch (...) {
            error = std::current_exception();
        }
        // The job's own objects are gone before the host hears that it ended.
        job = nullptr;
        Queue(Item{[finished = std::move(finished), error] {
                       if (finished) finished(error);
                   },
                   0, true});
    });
}

void JobRunner::Queue(Item item) {
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (item.mergeKey != 0 && !queue_.empty() && queue_.back().mergeKey == item.mergeKey) {
            // The host has not taken the one it replaces, and has a wake for it already.
            queue_.back().run = std::move(item.run);
            return;
        }
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(item));
    }
    reported_.notify_all();
    if (wasEmpty && wake_) wake_();
}

bool JobRunner::Drain() {
    if (draining_) return ended_;
    draining_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{draining_};
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = queue_.size();
    }
    for (; count > 0 && !ended_; --count) {
        Item item;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) break;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        item.run();
        if (item.last) ended_ = true;
    }
    if (!ended_ && wake_) {
        bool more = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            more = !queue_.empty();
        }
        if (more) wake_();
    }
    return ended_;
}

bool JobRunner::WaitForReport(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    return reported_.wait_for(lock, interval, [&] { return !queue_.empty(); });
}

void JobRunner::Join() {
    if (worker_.joinable()) worker_.join();
}

std::string ExceptionText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return std::string();
}
