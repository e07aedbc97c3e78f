#include <gtest/gtest.h>

#include "fakes/MemoryLog.h"
#include "platform/Log.h"

namespace quillark {
namespace {

TEST(Logger, WithholdsPrivateTextButKeepsNumbersAndPublicText) {
    test::MemoryLog sink;
    Loggers loggers(sink);
    loggers.app.info("Retention removed %ld clips", {std::int64_t{3}});
    loggers.capture.error("Could not store clip: %s", {"disk full"});
    loggers.indexing.info("Embedding model loaded in %{public}s", {"1.2 s"});
    loggers.indexing.info("Index helper started (pid %d) %q 100%", {std::int64_t{42}});

    const auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].message, "Retention removed 3 clips");
    EXPECT_EQ(entries[0].category, LogCategory::app);
    EXPECT_EQ(entries[1].message, "Could not store clip: <private>");
    EXPECT_EQ(entries[1].fullMessage, "Could not store clip: disk full");
    EXPECT_EQ(entries[1].level, LogLevel::error);
    EXPECT_EQ(entries[2].message, "Embedding model loaded in 1.2 s");
    EXPECT_EQ(entries[3].message, "Index helper started (pid 42) %q 100%");
}

TEST(Logger, MissingArgumentIsMarkedNotRead) {
    test::MemoryLog sink;
    Logger(sink, LogCategory::capture).error("Could not store clip: %s");
    EXPECT_EQ(sink.entries().at(0).fullMessage, "Could not store clip: (missing)");
}

}  // namespace
}  // namespace quillark
