#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/Executor.h"

namespace quillark {

// One worker thread running jobs one at a time in FIFO order: the home of a
// service whose state only its own jobs touch. Destruction finishes the jobs
// already queued, then joins.
class SerialExecutor final : public Executor {
  public:
    SerialExecutor();
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(Job job) override;

    // Runs `fn` on the worker and hands back its result (or exception).
    template <typename Fn>
    auto submit(Fn fn) -> std::future<std::invoke_result_t<Fn>> {
        using R = std::invoke_result_t<Fn>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result;
    }

    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

  private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    std::jthread worker_;
};

}  // namespace quillark
