/*
 * Checks the capture queue's limits and bookkeeping. It keeps at most a hundred jobs and about
 * 200,000,000 bytes of content, dropping the oldest first and logging each drop; requeueFront puts
 * a job the consumer took back at the front, where it is oldest again. A notSaved counter follows
 * jobs announced, waiting and in hand, and remains readable after the queue is gone, whose
 * destructor logs what was left unsaved. pop blocks until a job arrives or the stop token fires.
 */
#include "capture/CaptureJobQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "fakes/MemoryLog.h"

namespace quillark {
namespace {

CaptureJob job(int n) {
    return {CapturedContent::makeText(std::to_string(n)), {}, Date{}};
}

// The 101st push drops job 0, so pops yield 1 through 100.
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

CaptureJob imageJob(std::size_t bytes, std::uint8_t mark) {
    return {CapturedContent::makeImage(std::vector<std::uint8_t>(bytes, mark)), {}, Date{}};
}

// The footprint sums every field: 2+30=32 for rich text, 2+400=402 for HTML, the 17-character link
// counted as text and as url for 34, and 1+20+300+4000+50000=54321 for everything.
TEST(CaptureJobQueueTest, AJobWeighsEveryKindOfContentItHolds) {
    const auto bytes = [](std::size_t n) { return std::vector<std::uint8_t>(n, 'x'); };
    struct Case {
        const char* name;
        CapturedContent content;
        std::size_t footprint;
    };
    CapturedContent everything;
    everything.text = std::string(1, 'a');
    everything.rtfData = bytes(20);
    everything.htmlData = bytes(300);
    everything.url = std::string(4000, 'u');
    everything.imageData = bytes(50000);
    const Case cases[] = {
        {"text", CapturedContent::makeText(std::string(7, 't')), 7},
        {"rich text", CapturedContent::makeRTF("ab", bytes(30)), 32},
        {"html", CapturedContent::makeHTML("ab", bytes(400)), 402},
        {"link (its text too)", CapturedContent::makeURL("https://a.example"), 2 * 17},
        {"image", CapturedContent::makeImage(bytes(5000)), 5000},
        {"all of them", everything, 54321},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptureJobQueue::footprint({c.content, {}, Date{}}), c.footprint);
    }
}

TEST(CaptureJobQueueTest, KeepsAboutTwoHundredMegabytesOfWaitingContentOldestGoingFirst) {
    test::MemoryLog log;
    CaptureJobQueue queue(Logger(log, LogCategory::capture));
    // Four 50 MB pictures fit exactly; a fifth pushes out the oldest.
    for (std::uint8_t n = 0; n < 4; ++n) {
        EXPECT_EQ(queue.push(imageJob(50'000'000, n)), CaptureJobQueue::PushResult::enqueued);
    }
    EXPECT_EQ(queue.bytes(), 200'000'000u);
    EXPECT_TRUE(log.entries().empty());
    // A one-byte text takes the total past 200,000,000; dropping the 50,000,000-byte oldest leaves
    // 150,000,001.
    EXPECT_EQ(queue.push(job(1)), CaptureJobQueue::PushResult::droppedOldest);
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue.bytes(), 150'000'001u);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
    EXPECT_EQ(log.entries()[0].fullMessage,
              "Capture queue full: dropped the oldest waiting copy (50000000 bytes, 4 waiting)");

    // A job taken for storing and put back is the oldest again.
    std::stop_source stop;
    auto front = queue.pop(stop.get_token());
    ASSERT_EQ(front->content.imageData->front(), 1);
    // Popping the job marked 1 takes 50,000,000 off the total.
    EXPECT_EQ(queue.bytes(), 100'000'001u);
    queue.push(imageJob(50'000'000, 9));
    queue.push(imageJob(50'000'000, 10));
    // Trace: the queue holds [2, 3, "1", 9, 10] at 200,000,001 bytes; putting 1 back in front
    // makes 250,000,001, so 1 and then 2 are dropped to reach 150,000,001, and 3 pops next.
    EXPECT_EQ(queue.requeueFront(std::move(*front)), CaptureJobQueue::PushResult::droppedOldest);
    EXPECT_EQ(queue.pop(stop.get_token())->content.imageData->front(), 3);
    EXPECT_EQ(queue.pop(stop.get_token())->content.text, "1");
}

TEST(CaptureJobQueueTest, SaysHowManyCopiesItEndsWithUnsaved) {
    test::MemoryLog log;
    {
        CaptureJobQueue drained(Logger(log, LogCategory::capture));
        drained.push(job(1));
        std::stop_source stop;
        drained.pop(stop.get_token());
    }
    EXPECT_TRUE(log.entries().empty());
    {
        CaptureJobQueue queue(Logger(log, LogCategory::capture));
        queue.push(job(12));
        queue.push(job(345));
    }
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
    // The jobs "12" and "345" were left waiting: 2 copies and 2+3 = 5 bytes; the drained queue
    // above logged nothing.
    EXPECT_EQ(log.entries()[0].fullMessage,
              "2 copies waiting to be saved were not saved (5 bytes)");
}

TEST(CaptureJobQueueTest, AJobPutBackWaitsInFrontAndCountsTowardTheHundred) {
    CaptureJobQueue queue;
    for (int n = 0; n < 100; ++n) {
        queue.push(job(n));
    }
    std::stop_source stop;
    auto first = queue.pop(stop.get_token());
    // Back in front of 99 waiting jobs makes 100, within the limit.
    EXPECT_EQ(queue.requeueFront(std::move(*first)), CaptureJobQueue::PushResult::enqueued);
    EXPECT_EQ(queue.pop(stop.get_token())->content.text, "0");
    queue.requeueFront(job(0));
    // The put-back job is one of the hundred, so the 101st push drops it as the oldest and "1"
    // pops next.
    EXPECT_EQ(queue.push(job(100)), CaptureJobQueue::PushResult::droppedOldest);
    EXPECT_EQ(queue.pop(stop.get_token())->content.text, "1");
}

// What an ending process reads to say how many copies it loses: a copy
// still on its way (being extracted) counts from its announcement, once
// when it arrives, and no longer once withdrawn; the job in the consumer's
// hand counts until it is settled, a job put back counts once, and the
// count outlives the queue.
TEST(CaptureJobQueueTest, CountsTheCopiesNotSavedWaitingOrInHand) {
    auto queue = std::make_unique<CaptureJobQueue>();
    const auto notSaved = queue->notSaved();
    std::stop_source stop;
    queue->announce();
    queue->announce();
    queue->announce();
    EXPECT_EQ(notSaved->load(), 3u);
    // An arriving job replaces its announcement, so the count stays at 3.
    queue->arrive(job(1));
    EXPECT_EQ(notSaved->load(), 3u);
    queue->withdraw();  // nothing could be made of it
    EXPECT_EQ(notSaved->load(), 2u);
    queue->push(job(2));
    EXPECT_EQ(notSaved->load(), 3u);
    auto first = queue->pop(stop.get_token());
    EXPECT_EQ(notSaved->load(), 3u);
    queue->requeueFront(std::move(*first));
    EXPECT_EQ(notSaved->load(), 3u);
    queue->pop(stop.get_token());
    // settle marks the popped job done, taking the count from 3 to 2.
    queue->settle();
    EXPECT_EQ(notSaved->load(), 2u);
    queue->pop(stop.get_token());
    EXPECT_EQ(notSaved->load(), 2u) << "one in hand, one still being extracted";
    queue.reset();
    EXPECT_EQ(notSaved->load(), 2u);
}

TEST(CaptureJobQueueTest, PopWaitsForAJobAndEndsOnStop) {
    CaptureJobQueue queue;
    // The producer thread pushes while pop blocks, or before it, in which case pop returns at
    // once.
    std::jthread producer([&] { queue.push(job(7)); });
    std::stop_source stop;
    EXPECT_EQ(queue.pop(stop.get_token())->content.text, "7");
    // A stop requested from another thread wakes the blocked pop, which returns an empty optional.
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_FALSE(queue.pop(stop.get_token()));
}

}  // namespace
}  // namespace quillark
