#include "capture/CaptureJobQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillark {
namespace {

CaptureJob job(int n) {
    return {CapturedContent::makeText(std::to_string(n)), {}, Date{}};
}

TEST(CaptureJobQueueTest, KeepsTheNewestHundredWaitingJobs) {
    CaptureJobQueue queue;
    for (int n = 0; n < 100; ++n) {
        EXPECT_EQ(queue.push(job(n)), CaptureJobQueue::PushResult::enqueued);
    }
    EXPECT_EQ(queue.push(job(100)), CaptureJobQueue::PushResult::droppedOldest);
    ASSERT_EQ(queue.size(), 100u);
    std::stop_source stop;
    for (int n = 1; n <= 100; ++n) {
        EXPECT_EQ(queue.pop(stop.get_token())->content.text, std::to_string(n));
    }
    EXPECT_EQ(queue.size(), 0u);
}

TEST(CaptureJobQueueTest, PopWaitsForAJobAndEndsOnStop) {
    CaptureJobQueue queue;
    std::jthread producer([&] { queue.push(job(7)); });
    std::stop_source stop;
    EXPECT_EQ(queue.pop(stop.get_token())->content.text, "7");
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_FALSE(queue.pop(stop.get_token()));
}

}  // namespace
}  // namespace quillark
