#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Executor.h"

namespace quillark {

// The consumer's handle on a stream of values computed elsewhere: every value
// and the final error are delivered in order on the consumer's executor, with
// no bound on what waits there. Destroying the handle (or cancel()) stops the
// producer, and no callback runs once it has returned, also when the producer
// is still busy on another thread.
template <typename Value>
class ResultStream {
  public:
    using OnValue = std::function<void(Value)>;
    using OnError = std::function<void(std::exception_ptr)>;

    // The sending end, held by the producer. Safe to use from any thread.
    class Sink {
      public:
        Sink(Executor& executor, OnValue onValue, OnError onError)
            : executor_(&executor), onValue_(std::move(onValue)), onError_(std::move(onError)) {}

        // Queues the next value; false once the stream has ended.
        bool yield(Value value) {
            std::lock_guard lock(postMutex_);
            if (ended_) {
                return false;
            }
            executor_->post([self = selfRef(), value = std::move(value)]() mutable {
                self->deliver([&] {
                    if (self->onValue_) {
                        self->onValue_(std::move(value));
                    }
                });
            });
            return true;
        }

        // Ends the stream with an error: it is delivered after the values
        // queued before it, and the producer is stopped from the consumer's
        // executor (never from inside the producer's own call).
        void fail(std::exception_ptr error) {
            std::lock_guard lock(postMutex_);
            if (ended_) {
                return;
            }
            ended_ = true;
            executor_->post([self = selfRef(), error] {
                {
                    std::lock_guard delivery(self->deliveryMutex_);
                    if (!self->finished_) {
                        self->finished_ = true;
                        if (self->onError_) {
                            self->onError_(error);
                        }
                    }
                }
                self->stopProducer();
            });
        }

        // Whether the consumer has gone (or the stream has failed): a producer
        // checks this before expensive work.
        bool ended() const {
            std::lock_guard lock(postMutex_);
            return ended_;
        }

        // What stops the producer. Runs at once (on this thread) when the
        // stream has already ended; otherwise once, when it ends.
        void onEnd(std::function<void()> stop) {
            {
                std::lock_guard lock(postMutex_);
                if (!ended_) {
                    stop_ = std::move(stop);
                    return;
                }
            }
            if (stop) {
                stop();
            }
        }

        // Starts the producer unless the stream has ended, atomically with
        // respect to cancel(): `begin` returns what stops it. It runs under the
        // stream's lock, so it may start work elsewhere but must not wait for
        // that work to yield.
        template <typename Begin>
        bool startProducer(Begin&& begin) {
            std::lock_guard lock(postMutex_);
            if (ended_) {
                return false;
            }
            stop_ = begin();
            return true;
        }

        // The consumer side: after this returns, no callback runs.
        void cancel() {
            {
                // Waits for a delivery in progress on another thread; a
                // callback that cancels its own stream holds this already.
                std::lock_guard delivery(deliveryMutex_);
                finished_ = true;
                std::lock_guard lock(postMutex_);
                ended_ = true;
            }
            stopProducer();
        }

      private:
        friend class ResultStream;

        std::shared_ptr<Sink> selfRef() { return self_.lock(); }

        template <typename Fn>
        void deliver(Fn&& call) {
            std::lock_guard delivery(deliveryMutex_);
            if (!finished_) {
                call();
            }
        }

        void stopProducer() {
            std::function<void()> stop;
            {
                std::lock_guard lock(postMutex_);
                stop = std::exchange(stop_, nullptr);
            }
            if (stop) {
                stop();
            }
        }

        Executor* executor_;
        OnValue onValue_;
        OnError onError_;
        std::weak_ptr<Sink> self_;
        mutable std::mutex postMutex_;
        std::recursive_mutex deliveryMutex_;
        bool ended_ = false;     // under postMutex_
        bool finished_ = false;  // under deliveryMutex_
        std::function<void()> stop_;
    };

    ResultStream() = default;
    ResultStream(ResultStream&&) noexcept = default;
    ResultStream& operator=(ResultStream&& other) noexcept {
        if (this != &other) {
            cancel();
            sink_ = std::move(other.sink_);
        }
        return *this;
    }
    ~ResultStream() { cancel(); }

    // A stream and its sending end; values go to `onValue` on `executor`,
    // which must outlive the returned handle.
    static std::pair<ResultStream, std::shared_ptr<Sink>> make(Executor& executor, OnValue onValue,
                                                               OnError onError = {}) {
        auto sink = std::make_shared<Sink>(executor, std::move(onValue), std::move(onError));
        sink->self_ = sink;
        ResultStream stream;
        stream.sink_ = sink;
        return {std::move(stream), std::move(sink)};
    }

    void cancel() {
        if (auto sink = std::exchange(sink_, nullptr)) {
            sink->cancel();
        }
    }

    bool active() const { return sink_ != nullptr; }

  private:
    std::shared_ptr<Sink> sink_;
};

}  // namespace quillark
