#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/SerialExecutor.h"

namespace quillark {
namespace {

TEST(SerialExecutor, RunsJobsInOrderOneAtATimeOnItsOwnThread) {
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    std::thread::id worker;
    {
        SerialExecutor executor;
        for (int i = 0; i < 100; ++i) {
            executor.post([&, i] {
                if (running.fetch_add(1) != 0) {
                    overlapped = true;
                }
                order.push_back(i);
                worker = std::this_thread::get_id();
                running.fetch_sub(1);
            });
        }
    }  // destruction drains the queue
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialExecutor, SubmitReturnsValueOrException) {
    SerialExecutor executor;
    EXPECT_EQ(executor.submit([] { return 41 + 1; }).get(), 42);
    EXPECT_TRUE(executor.submit([&] { return executor.isCurrent(); }).get());
    auto failing = executor.submit([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

}  // namespace
}  // namespace quillark
