#include <gtest/gtest.h>

#include "platform/linux/clipboard/UriList.h"

namespace quillark {
namespace {

using namespace std::string_literals;
using Uris = std::vector<std::string>;

TEST(UriList, ReadsTheListsOfRealProgramsWhole) {
    struct Case {
        const char* name;
        std::string list;
        Uris uris;
    };
    const Case cases[] = {
        {"CRLF after each line", "file:///a\r\nfile:///b\r\n", {"file:///a", "file:///b"}},
        {"LF only, no final line end", "file:///a\nfile:///b", {"file:///a", "file:///b"}},
        {"one file ended by a NUL", "file:///tmp/one.txt\0"s, {"file:///tmp/one.txt"}},
        {"three files, the last ended by a NUL",
         "file:///a\r\nfile:///b\r\nfile:///c\0"s,
         {"file:///a", "file:///b", "file:///c"}},
        {"several NULs and a line end after the list", "file:///a\r\n\0\0"s, {"file:///a"}},
        {"a NUL after each line", "file:///a\0\r\nfile:///b\0\n"s, {"file:///a", "file:///b"}},
        {"comments and blank lines",
         "# from a file manager\r\n\r\nfile:///a\r\n#x\r\n",
         {"file:///a"}},
        {"blanks around a URI", "  file:///a \t\r\n", {"file:///a"}},
        {"web links are kept as they are", "https://example.com/\r\n", {"https://example.com/"}},
        {"nothing but NULs", "\0\0"s, {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UriList::parse(c.list), c.uris) << c.name;
    }
}

TEST(UriList, WritesEachUriWithCrlfAndReadsItBack) {
    const Uris uris = {"file:///tmp/a%20b", "https://example.com/"};
    EXPECT_EQ(UriList::format(uris), "file:///tmp/a%20b\r\nhttps://example.com/\r\n");
    EXPECT_EQ(UriList::parse(UriList::format(uris)), uris);
    EXPECT_EQ(UriList::format({}), "");
}

TEST(UriList, ReadsGnomeCopiedFilesByTheirOperation) {
    struct Case {
        const char* name;
        std::string list;
        std::optional<bool> cut;  // nothing: not a list of copied files
        Uris uris;
    };
    const Case cases[] = {
        {"a copy", "copy\nfile:///a\nfile:///b", false, {"file:///a", "file:///b"}},
        {"a cut, CRLF and a final NUL", "cut\r\nfile:///a\r\n\0"s, true, {"file:///a"}},
        {"an operation with no files", "copy\n", false, {}},
        {"no operation", "file:///a\nfile:///b", std::nullopt, {}},
        {"an unknown operation", "move\nfile:///a", std::nullopt, {}},
        {"the operation in capitals", "COPY\nfile:///a", std::nullopt, {}},
        {"empty", "", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto files = UriList::parseCopiedFiles(c.list);
        ASSERT_EQ(files.has_value(), c.cut.has_value()) << c.name;
        if (files) {
            EXPECT_EQ(files->cut, *c.cut) << c.name;
            EXPECT_EQ(files->uris, c.uris) << c.name;
        }
    }
}

TEST(UriList, WritesCopiedFilesAsACopyThatReadsBack) {
    const Uris uris = {"file:///a", "file:///b%20c"};
    EXPECT_EQ(UriList::formatCopiedFiles(uris), "copy\nfile:///a\nfile:///b%20c");
    const auto back = UriList::parseCopiedFiles(UriList::formatCopiedFiles(uris));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->cut);
    EXPECT_EQ(back->uris, uris);
}

}  // namespace
}  // namespace quillark
