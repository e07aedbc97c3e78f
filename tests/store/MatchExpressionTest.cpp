#include <gtest/gtest.h>

#include "store/MatchExpression.h"

namespace quillark {
namespace {

TEST(MatchExpression, BuildsQuotedPrefixPhrases) {
    EXPECT_EQ(buildMatchExpression("hello world", true), "\"hello\"* \"world\"*");
    EXPECT_EQ(buildMatchExpression("hello world", false), "\"hello\"* OR \"world\"*");
    EXPECT_EQ(buildMatchExpression("  3.5\tstate-of-the-art\n", true),
              "\"3.5\"* \"state-of-the-art\"*");
    EXPECT_EQ(buildMatchExpression("say \"hi\"", true), "\"say\"* \"hi\"*");
    EXPECT_EQ(buildMatchExpression("caf\u00E9\u3000\u0663", true), "\"caf\u00E9\"* \"\u0663\"*");
}

TEST(MatchExpression, NoUsableTermGivesNothing) {
    for (const char* text : {"", "   ", "\u2003\u2028\n", "?!", "\"\"", "\"-\"", "*** ()"}) {
        EXPECT_EQ(buildMatchExpression(text, true), std::nullopt) << text;
    }
}

TEST(MatchExpression, KeepsNulAndBrokenUtf8OutOfThePhrase) {
    EXPECT_EQ(buildMatchExpression(std::string("a\0b", 3), true), "\"ab\"*");
    EXPECT_EQ(buildMatchExpression("x\xFFy", true), "\"x\uFFFDy\"*");
}

}  // namespace
}  // namespace quillark
