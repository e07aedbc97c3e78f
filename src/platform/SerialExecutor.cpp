#include "platform/SerialExecutor.h"

namespace quillark {

SerialExecutor::SerialExecutor() : worker_([this](std::stop_token stop) { run(stop); }) {}

SerialExecutor::~SerialExecutor() {
    worker_.request_stop();
    wake_.notify_all();
    worker_.join();
}

void SerialExecutor::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialExecutor::run(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
            if (jobs_.empty()) {
                return;  // stop requested and nothing left to do
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace quillark
