#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Executor.h"

namespace quillark {

// Runs blocking work (downloads, model loads, OCR passes) off the main thread,
// each job on a thread of its own at lowered priority, and posts its result
// back to the main executor. A job gets a stop token: cancelling its handle
// or destroying the runner requests the stop, and from then on its result is
// never delivered. Destruction waits for the jobs to end, so they must watch
// their token. Create, use and destroy on the main thread.
class BackgroundTasks {
  public:
    // The handle of one job. Dropping it does not cancel the job.
    class Handle {
      public:
        Handle() = default;
        void cancel() {
            if (stop_) {
                stop_->request_stop();
            }
        }
        bool cancelled() const { return stop_ && stop_->stop_requested(); }
        bool valid() const { return stop_ != nullptr; }

      private:
        friend class BackgroundTasks;
        explicit Handle(std::shared_ptr<std::stop_source> stop) : stop_(std::move(stop)) {}
        std::shared_ptr<std::stop_source> stop_;
    };

    explicit BackgroundTasks(MainExecutor& main);
    ~BackgroundTasks();
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    // Runs work(std::stop_token) on a new thread; then onValue(result) (onValue()
    // for void work) or onError(exception_ptr) runs on the main executor,
    // unless the job was cancelled or the runner is gone by then.
    template <typename Work, typename OnValue, typename OnError>
    Handle run(Work work, OnValue onValue, OnError onError) {
        auto stop = std::make_shared<std::stop_source>();
        std::weak_ptr<bool> alive = alive_;
        MainExecutor* main = &main_;
        auto deliver = [main, alive, stop](std::function<void()> call) {
            main->post([alive, stop, call = std::move(call)] {
                if (!alive.expired() && !stop->stop_requested()) {
                    call();
                }
            });
        };
        start(stop, [work = std::move(work), onValue = std::move(onValue),
                     onError = std::move(onError), deliver, stop]() mutable {
            using R = std::invoke_result_t<Work&, std::stop_token>;
            try {
                if constexpr (std::is_void_v<R>) {
                    work(stop->get_token());
                    deliver([onValue]() mutable { onValue(); });
                } else {
                    auto value = std::make_shared<R>(work(stop->get_token()));
                    deliver([onValue, value]() mutable { onValue(std::move(*value)); });
                }
            } catch (...) {
                deliver([onError, error = std::current_exception()]() mutable { onError(error); });
            }
        });
        return Handle(stop);
    }

    // Lets go of `last` on a background thread: the destructor of a service
    // that joins its own threads must not hold up the main thread.
    template <typename T>
    void release(std::shared_ptr<T> last) {
        auto stop = std::make_shared<std::stop_source>();
        start(stop, [last = std::move(last)]() mutable { last.reset(); });
    }

    // Requests the stop of every job started so far, without waiting for any
    // (quitting); their results are never delivered. Later jobs run as usual.
    void stopAll();

    // Jobs started and not yet ended.
    std::size_t running() const;

  private:
    struct Worker {
        std::shared_ptr<std::stop_source> stop;
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };

    void start(std::shared_ptr<std::stop_source> stop, std::function<void()> body);
    void reapFinished();

    MainExecutor& main_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    mutable std::mutex mutex_;
    std::vector<Worker> workers_;
};

}  // namespace quillark
