/*
 * Tests ResultStream<int> and its Sink. A producer calls yield, fail and onEnd on the shared sink
 * from any thread, and values reach the consumer's callback only when the given executor runs
 * them. ManualExecutor lets a test choose when queued work runs, while SerialExecutor runs it on a
 * thread of its own. The cases check that values arrive in order, and that cancel or dropping the
 * stream handle stops delivery and ends the sink. They also check that an error comes after values
 * already queued, that a callback may cancel its own stream, and that cancel waits for a callback
 * already running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/ManualExecutor.h"
#include "platform/SerialExecutor.h"
#include "search/ResultStream.h"

namespace quillark {
namespace {

using Stream = ResultStream<int>;

TEST(ResultStreamTest, DeliversEveryValueInOrderOnTheGivenExecutor) {
    test::ManualExecutor executor;
    std::vector<int> seen;
    // make returns the consumer's handle and a shared sink; the producer keeps only the sink.
    auto [stream, sink] = Stream::make(executor, [&](int v) { seen.push_back(v); });
    std::thread producer([&sink = sink] {
        for (int i = 0; i < 500; ++i)
            sink->yield(i);
    });
    producer.join();
    EXPECT_TRUE(seen.empty());  // nothing runs outside the executor
    executor.runAll();
    ASSERT_EQ(seen.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(ResultStreamTest, NothingIsDeliveredAfterCancelAndTheProducerIsStopped) {
    test::ManualExecutor executor;
    std::vector<int> seen;
    int stops = 0;
    auto [stream, sink] = Stream::make(executor, [&](int v) { seen.push_back(v); });
    sink->onEnd([&] { ++stops; });
    sink->yield(1);
    executor.runAll();
    // Value 2 is queued on the executor before the cancel, so running it afterwards must deliver
    // nothing.
    sink->yield(2);  // queued but not yet run
    stream.cancel();
    // The cancel calls the end handler once, right away, and after it yield returns false.
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(sink->ended());
    EXPECT_FALSE(sink->yield(3));
    executor.runAll();
    EXPECT_EQ(seen, std::vector<int>{1});

    int late = 0;
    // A handler registered after the end runs at once; the earlier handler is not called again.
    sink->onEnd([&] { ++late; });  // a producer that starts after the end stops at once
    EXPECT_EQ(late, 1);
    EXPECT_EQ(stops, 1);
}

TEST(ResultStreamTest, DestroyingTheHandleCancels) {
    test::ManualExecutor executor;
    int seen = 0;
    std::shared_ptr<Stream::Sink> sink;
    {
        auto made = Stream::make(executor, [&](int) { ++seen; });
        sink = made.second;
        sink->yield(1);
    }
    executor.runAll();
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(sink->ended());
}

TEST(ResultStreamTest, AnErrorComesAfterQueuedValuesAndEndsTheStream) {
    test::ManualExecutor executor;
    std::vector<int> seen;
    std::string error;
    int stops = 0;
    auto [stream, sink] = Stream::make(
        executor, [&](int v) { seen.push_back(v); },
        [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& caught) {
                error = caught.what();
            }
        });
    sink->onEnd([&] { ++stops; });
    sink->yield(1);
    // The failure ends the sink for the producer at once (yield returns false). The error callback
    // and the end handler wait for the executor, and they come after value 1.
    sink->fail(std::make_exception_ptr(std::runtime_error("disk I/O error")));
    EXPECT_FALSE(sink->yield(2));
    EXPECT_EQ(stops, 0);  // stopped from the consumer's executor, not the producer's thread
    executor.runAll();
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(error, "disk I/O error");
    EXPECT_EQ(stops, 1);
}

TEST(ResultStreamTest, ACallbackMayCancelItsOwnStream) {
    test::ManualExecutor executor;
    std::vector<int> seen;
    Stream stream;
    std::shared_ptr<Stream::Sink> sink;
    std::tie(stream, sink) = Stream::make(executor, [&](int v) {
        seen.push_back(v);
        // Cancelling inside the first delivery drops value 2, which was already queued.
        stream.cancel();
    });
    sink->yield(1);
    sink->yield(2);
    executor.runAll();
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(ResultStreamTest, CancelFromAnotherThreadWaitsForADeliveryInProgress) {
    SerialExecutor executor;
    std::atomic<bool> inCallback{false};
    std::atomic<bool> release{false};
    std::atomic<int> afterCancel{0};
    std::atomic<bool> cancelled{false};
    auto [stream, sink] = Stream::make(executor, [&](int) {
        if (cancelled)
            ++afterCancel;
        inCallback = true;
        while (!release)
            std::this_thread::yield();
    });
    sink->yield(1);
    sink->yield(2);
    while (!inCallback)
        std::this_thread::yield();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    // The releaser sets release after 20 ms, so release being true here shows cancel returned only
    // after the running callback finished.
    stream.cancel();  // returns only after the running callback has finished
    cancelled = true;
    EXPECT_TRUE(release);
    releaser.join();
    // Waiting on an empty task drains the serial executor, so any delivery of value 2 after the
    // cancel would have counted in afterCancel.
    executor.submit([] {}).wait();
    EXPECT_EQ(afterCancel, 0);
}

}  // namespace
}  // namespace quillark
