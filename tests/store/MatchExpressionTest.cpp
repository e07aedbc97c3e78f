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

TEST(MatchExpression, LongTextsAreCutToTheFirstWordsAndCharacters) {
    std::string manyWords;
    std::string kept;
    for (int i = 0; i < 16'000; ++i) {
        const std::string word = "w" + std::to_string(i);
        manyWords += word + " ";
        if (i < static_cast<int>(kMaxMatchWords)) {
            kept += (kept.empty() ? "\"" : " OR \"") + word + "\"*";
        }
    }
    bool cut = false;
    EXPECT_EQ(buildMatchExpression(manyWords, false, &cut), kept);
    EXPECT_TRUE(cut);

    std::string exactly;
    for (std::size_t i = 0; i < kMaxMatchWords; ++i) {
        exactly += "w ";
    }
    buildMatchExpression(exactly + " ?! \n", true, &cut);
    EXPECT_FALSE(cut) << "nothing usable was left out";

    const std::string longWord(kMaxMatchCharacters + 500, 'a');
    EXPECT_EQ(buildMatchExpression(longWord, true, &cut),
              "\"" + std::string(kMaxMatchCharacters, 'a') + "\"*");
    EXPECT_TRUE(cut);
    const std::string padded = "hi" + std::string(kMaxMatchCharacters * 2, ' ');
    EXPECT_EQ(buildMatchExpression(padded, true, &cut), "\"hi\"*");
    EXPECT_FALSE(cut);
}

}  // namespace
}  // namespace quillark
