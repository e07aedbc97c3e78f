#include <gtest/gtest.h>

#include <string>

#include "semantic/QueryText.h"

namespace quillark {
namespace {

TEST(QueryText, ChoosesTheCodeTaskForQueriesThatLookLikeCode) {
    EXPECT_EQ(queryText("macOS tips"), "task: code retrieval | query: macOS tips");
    EXPECT_EQ(queryText("Hello World"), "task: search result | query: Hello World");
}

TEST(QueryText, LooksLikeCode) {
    struct Case {
        const char* query;
        bool code;
    };
    const Case cases[] = {
        {"snake_case", true},
        {"getValue", true},
        {"std::vector", true},
        {"a->b", true},
        {"x = 1", true},
        {"macOS tips", true},
        {"f(x)", true},
        {"$HOME", true},
        {"`ls`", true},
        {"C:\\path", true},
        {"list[0]", true},
        {"a;b", true},
        {"<div>", true},
        {"{}", true},
        {"meeting  notes fooBar", true},  // runs of spaces make no empty words
        {"Hello World", false},
        {"iPhone", false},
        {"_private", false},
        {"meeting notes friday", false},
        {"", false},
        {"a", false},
        {"aB", false},  // the first two characters must both be lowercase
        {"A", false},
        {"tab\tseparated_Words", true},  // the word is "tab\tseparated_Words"
        {"über_alles", true},
        {"éclairÉ", true},  // Unicode case
        {"Ölfarbe", false},
        {"emoji 😀", false},
        {"ab\u0301C", true},  // "b" with a combining accent is still lowercase
        {"=\u0338", false},   // "≠" built from "=" and a combining stroke is another character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looksLikeCode(c.query), c.code) << c.query;
    }
}

}  // namespace
}  // namespace quillark
