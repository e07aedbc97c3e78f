#include "capture/ExtractionWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "fakes/ManualExecutor.h"
#include "fakes/MemoryLog.h"
#include "platform/Pasteboard.h"

namespace quillark {
namespace {

std::shared_ptr<const PasteboardContents> text(const std::string& text) {
    return std::make_shared<const PasteboardContents>(
        std::vector<std::string>{std::string(PasteboardType::string)},
        std::vector<PasteboardTypeData>{{std::string(PasteboardType::string), text}},
        std::vector<std::string>{});
}

// Copies that come faster than the worker takes them wait within bounds of
// count and bytes: past either, the oldest waiting goes first, with a log
// line; those kept are extracted in order, and the newest always stays.
TEST(ExtractionWorkerTest, CopiesWaitingForTheWorkerAreBoundedOldestFirst) {
    struct Case {
        const char* name;
        ExtractionWorker::Limits limits;
        std::vector<std::string> copies;
        std::vector<std::string> extracted;
    };
    const std::string large(600, 'l');
    const Case cases[] = {
        {"within both", {3, 10'000}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"too many", {2, 10'000}, {"a", "b", "c"}, {"b", "c"}},
        {"too large", {100, 1000}, {large + "1", large + "2", large + "3"}, {large + "3"}},
        {"one past the bytes alone", {100, 10}, {large}, {large}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualExecutor worker;
        test::MemoryLog log;
        CaptureJobQueue jobs;
        ExtractionWorker extraction(worker, jobs, Logger(log, LogCategory::capture), c.limits);
        // Each copy keeps the time its change was noticed, whenever it is
        // extracted.
        std::map<std::string, Date> noticed;
        Date at(std::chrono::seconds(1'700'000'000));
        for (const auto& copy : c.copies) {
            at += std::chrono::seconds(1);
            noticed[copy] = at;
            extraction.extract(text(copy), {}, at);
        }
        // Those waiting for the worker are not saved yet; those let go are
        // lost and said to be.
        EXPECT_EQ(jobs.notSaved()->load(), c.extracted.size());
        worker.runAll();
        EXPECT_EQ(jobs.notSaved()->load(), c.extracted.size());
        std::vector<std::string> extracted;
        std::stop_source stop;
        while (jobs.size() > 0) {
            const auto job = jobs.pop(stop.get_token());
            extracted.push_back(*job->content.text);
            EXPECT_EQ(job->capturedAt, noticed[*job->content.text]);
        }
        EXPECT_EQ(extracted, c.extracted);
        const auto lines = log.entries();
        EXPECT_EQ(lines.size(), c.copies.size() - c.extracted.size());
        for (const auto& line : lines) {
            EXPECT_NE(line.message.find("dropped the oldest waiting copy"), std::string::npos);
        }
    }
}

// A copy counts as not saved from the moment it is handed over, while it
// waits for the worker and while it is extracted, so that an application
// ending before its job is queued says it lost it; a copy nothing could be
// made of counts no longer once that is known.
TEST(ExtractionWorkerTest, ACopyCountsAsNotSavedFromTheMomentItIsHandedOver) {
    test::ManualExecutor worker;
    test::MemoryLog log;
    CaptureJobQueue jobs;
    ExtractionWorker extraction(worker, jobs, Logger(log, LogCategory::capture));
    extraction.extract(text("kept"), {}, Date{});
    extraction.extract(std::make_shared<const PasteboardContents>(), {}, Date{});
    EXPECT_EQ(jobs.notSaved()->load(), 2u);
    EXPECT_EQ(jobs.size(), 0u);
    EXPECT_EQ(worker.runAll(), 2);
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.notSaved()->load(), 1u);
}

}  // namespace
}  // namespace quillark
