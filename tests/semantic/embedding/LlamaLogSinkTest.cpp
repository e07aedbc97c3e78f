/*
 * Checks that llamaLogSink writes only some llama.cpp callback levels into the application log,
 * each as an indexing error whose message is "llama.cpp: " followed by the text unchanged.
 */
#include <gtest/gtest.h>

#include "fakes/MemoryLog.h"
#include "semantic/LlamaLogSink.h"

namespace quillark {
namespace {

TEST(LlamaLogSink, WritesWarningsAndErrorsOnlyAsIndexingErrors) {
    struct Case {
        int level;
        const char* text;
        bool written;
    };
    // Levels 0, 1, 2 and 5 are dropped, levels 3, 4 and 6 are written, and a null text is dropped
    // even at level 4.
    const Case cases[] = {
        {0, "none\n", false},   {1, "debug\n", false}, {2, "info\n", false},
        {3, "warning\n", true}, {4, "error\n", true},  {5, "continued\n", false},
        {6, "unknown\n", true}, {4, nullptr, false},
    };
    for (const Case& c : cases) {
        test::MemoryLog log;
        llamaLogSink(log, c.level, c.text);
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), c.written ? 1u : 0u) << "level " << c.level;
        if (c.written) {
            EXPECT_EQ(entries[0].level, LogLevel::error);
            EXPECT_EQ(entries[0].category, LogCategory::indexing);
            // Published in the clear, trailing line break included.
            EXPECT_EQ(entries[0].message, std::string("llama.cpp: ") + c.text);
        }
    }
}

}  // namespace
}  // namespace quillark
