#pragma once

#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "db/WorkQueue.h"

namespace quillark {

// Long-lived threads for the parts of a search that run beside its own
// reader: the product over the vector index and the second half of a keyword
// ranking. A thread started for each search can take milliseconds to be
// scheduled while the product keeps every core busy; these are already there,
// blocked until work comes. One set serves every search of the application.
class SearchWorkers {
  public:
    static constexpr int defaultThreads = 4;

    explicit SearchWorkers(int threads = defaultThreads) : queue_(threads) {}

    // Runs fn on one of the threads, after the jobs queued before it; the
    // future holds its value or its exception. Unlike std::async's, the
    // future does not wait when dropped: wait for it before anything the job
    // reads goes.
    template <typename Fn>
    auto run(Fn fn) -> std::future<std::invoke_result_t<Fn&>> {
        using R = std::invoke_result_t<Fn&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto future = task->get_future();
        queue_.post([task] { (*task)(); });
        return future;
    }

  private:
    WorkQueue queue_;
};

}  // namespace quillark
