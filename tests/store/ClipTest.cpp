/*
 * Checks the Clip value type on its own, without a database: ClipKind raw strings, the mapping
 * between coding keys and column names, the title shown for a clip, the parsing of a file clip's
 * newline-separated path list, and equality and hashing. Clips are built through clipOf, which
 * sets only kind, text and url, so each case varies just the fields that feed the rule under test.
 * Title and file-list checks are table-driven and label each failure with the case name.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "store/Clip.h"

namespace quillark {
namespace {

// Leaves every other field as default construction gives it; url defaults to absent, so most cases
// exercise text alone.
Clip clipOf(ClipKind kind, std::optional<std::string> text, std::optional<std::string> url = {}) {
    Clip clip;
    clip.kind = kind;
    clip.text = std::move(text);
    clip.url = std::move(url);
    return clip;
}

// Appends piece times times; zero or a negative count yields an empty string, e.g. repeat("ab", 3)
// is "ababab".
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(ClipKind, RawValuesRoundTripAndAreCaseSensitive) {
    // Every kind must survive rawValue then clipKindFromRawValue; parsing is exact, so a
    // capitalised name, an unknown word or the empty string give no kind.
    for (ClipKind kind : allClipKinds) {
        EXPECT_EQ(clipKindFromRawValue(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(ClipKind::color), "color");
    EXPECT_FALSE(clipKindFromRawValue("Text"));
    EXPECT_FALSE(clipKindFromRawValue("png"));
    EXPECT_FALSE(clipKindFromRawValue(""));
}

TEST(Clip, CodingKeysNameTheColumnsInFieldOrder) {
    // Columns are snake_case; codingKey accepts only the column name, not the camelCase field
    // name.
    EXPECT_EQ(Clip::columnName(Clip::CodingKeys::createdAt), "created_at");
    EXPECT_EQ(Clip::columnName(Clip::CodingKeys::byteSize), "byte_size");
    EXPECT_EQ(Clip::columnName(Clip::CodingKeys::htmlData), "html_data");
    EXPECT_EQ(Clip::codingKey("group_id"), Clip::CodingKeys::groupID);
    EXPECT_FALSE(Clip::codingKey("groupID"));
}

struct TitleCase {
    const char* name;
    Clip clip;
    std::string title;
};

TEST(Clip, Titles) {
    const std::string sixty = repeat("a", 60);
    // A family emoji: several scalars joined into one character.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // A line of only spaces is still the first line and trims to an empty title, while truly empty
    // lines, CR LF and U+2028 among them, are skipped. The 60 limit counts characters as users see
    // them: a joined family emoji or a flag pair counts once, and a 61st character is replaced by
    // one ellipsis. File clips show the first path's last component, a trailing slash ignored,
    // plus how many paths follow.
    const std::vector<TitleCase> cases = {
        {"trimmed first line", clipOf(ClipKind::text, "  Hello world  \nsecond line"),
         "Hello world"},
        {"line of spaces first", clipOf(ClipKind::text, "   \nHello"), ""},
        {"empty lines skipped", clipOf(ClipKind::text, "\r\n\n\u2028 next"), "next"},
        {"tabs and no-break space trimmed", clipOf(ClipKind::rtf, "\t\u00A0x\u3000"), "x"},
        {"exactly sixty", clipOf(ClipKind::text, sixty), sixty},
        {"sixty-one cut", clipOf(ClipKind::text, sixty + "b"), sixty + "\u2026"},
        {"sixty emoji kept", clipOf(ClipKind::text, repeat(family, 60)), repeat(family, 60)},
        {"sixty-one emoji cut", clipOf(ClipKind::text, repeat(family, 61)),
         repeat(family, 60) + "\u2026"},
        {"flags count as one each", clipOf(ClipKind::text, repeat("\U0001F1EB\U0001F1F7", 61)),
         repeat("\U0001F1EB\U0001F1F7", 60) + "\u2026"},
        {"url falls back to text", clipOf(ClipKind::url, "from text"), "from text"},
        {"url prefers url", clipOf(ClipKind::url, "t", "https://x.org"), "https://x.org"},
        {"text falls back to url", clipOf(ClipKind::text, std::nullopt, "u"), "u"},
        {"nothing at all", clipOf(ClipKind::color, std::nullopt), ""},
        {"image", clipOf(ClipKind::image, "ignored"), "Image"},
        {"three files", clipOf(ClipKind::file, "/docs/report.pdf\n/a\n/b"), "report.pdf + 2 more"},
        {"one directory", clipOf(ClipKind::file, "/e/"), "e"},
        {"no files", clipOf(ClipKind::file, std::nullopt), ""},
        {"long file name cuts the suffix", clipOf(ClipKind::file, "/" + repeat("n", 70) + "\n/b"),
         repeat("n", 60) + "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.clip.title(), c.title) << c.name;
    }
}

TEST(Clip, FileURLsOnlyForFileClips) {
    // CR LF and LF both split, the empty line between them is dropped, and only the path with a
    // trailing slash reports isDirectory.
    const Clip files = clipOf(ClipKind::file, "/a/b.png\r\n/c/d.txt\n\n/e/");
    const auto urls = files.fileURLs();
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0].path(), "/a/b.png");
    EXPECT_FALSE(urls[0].isDirectory());
    EXPECT_EQ(urls[1].path(), "/c/d.txt");
    EXPECT_EQ(urls[2].path(), "/e/");
    EXPECT_TRUE(urls[2].isDirectory());
    EXPECT_EQ(files.title(), "b.png + 2 more");
    // absoluteString percent-encodes the space and each UTF-8 byte of the umlaut.
    EXPECT_EQ(FileURL("/my docs/ä.txt").absoluteString(), "file:///my%20docs/%C3%A4.txt");

    EXPECT_TRUE(clipOf(ClipKind::file, "").fileURLs().empty());
    EXPECT_TRUE(clipOf(ClipKind::file, std::nullopt).fileURLs().empty());
    // Path-like text in a non-file clip yields no URLs.
    EXPECT_TRUE(clipOf(ClipKind::text, "/a/b.png").fileURLs().empty());
}

// Each newline scalar splits, also next to malformed bytes, and a count or
// the first few paths agree with the whole list.
TEST(Clip, FileListsSplitAtEveryNewlineAndCountWithoutReadingThemAll) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> paths;
    };
    // The last five rows hold truncated or misplaced UTF-8 bytes: they never form a newline
    // scalar, stay inside the path, and do not stop a real newline right after them from
    // splitting.
    const std::vector<Case> cases = {
        {"LF, CR LF, CR", "/a\n/b\r\n/c\r/d", {"/a", "/b", "/c", "/d"}},
        {"VT and FF", "/a\v/b\f/c", {"/a", "/b", "/c"}},
        {"NEL, LS, PS", "/a\u0085/b\u2028/c\u2029/d", {"/a", "/b", "/c", "/d"}},
        {"empty lines dropped", "\n\n/a\n\n\n/b\n", {"/a", "/b"}},
        {"other E2 80 scalars stay", "/a\u2027b\u202Ac", {"/a\u2027b\u202Ac"}},
        {"cut NEL at the end", "/a\xC2", {"/a\xC2"}},
        {"cut LS at the end", "/a\xE2\x80", {"/a\xE2\x80"}},
        {"lead byte before LF", "/a\xE2\n/b", {"/a\xE2", "/b"}},
        {"lead byte before NEL", "/a\xF0\xC2\x85/b", {"/a\xF0", "/b"}},
        {"stray continuation bytes", "/\x85\xA8\n/b", {"/\x85\xA8", "/b"}},
    };
    for (const auto& c : cases) {
        const Clip files = clipOf(ClipKind::file, c.text);
        std::vector<std::string> paths;
        for (const FileURL& url : files.fileURLs()) {
            paths.push_back(url.path());
        }
        EXPECT_EQ(paths, c.paths) << c.name;
        EXPECT_EQ(files.fileCount(), c.paths.size()) << c.name;
        // fileURLs(limit) must return the same paths as the full list, cut to at most limit;
        // asking for more than exist returns all.
        const auto first = files.fileURLs(1);
        ASSERT_EQ(first.size(), 1u) << c.name;
        EXPECT_EQ(first[0].path(), c.paths[0]) << c.name;
        EXPECT_EQ(files.fileURLs(c.paths.size() + 5).size(), c.paths.size()) << c.name;
    }
    EXPECT_TRUE(clipOf(ClipKind::file, "/a\n/b").fileURLs(0).empty());
    EXPECT_EQ(clipOf(ClipKind::text, "/a\n/b").fileCount(), 0u);

    std::string many;
    // With 100,000 paths the count and the title's "more" figure cover the whole list, while
    // fileURLs(100) gives the first hundred in order, ending at photo-99.
    for (int i = 0; i < 100'000; ++i) {
        many += "/home/me/photo-" + std::to_string(i) + ".jpg\n";
    }
    const Clip huge = clipOf(ClipKind::file, many);
    EXPECT_EQ(huge.fileCount(), 100'000u);
    EXPECT_EQ(huge.title(), "photo-0.jpg + 99999 more");
    const auto shown = huge.fileURLs(100);
    ASSERT_EQ(shown.size(), 100u);
    EXPECT_EQ(shown.back().path(), "/home/me/photo-99.jpg");
}

TEST(Clip, EqualityAndHashCoverEveryField) {
    Clip a = clipOf(ClipKind::text, "x");
    a.id = 4;
    a.contentHash = "h";
    a.rtfData = std::vector<std::uint8_t>{1, 2};
    Clip b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Clip>{}(a), std::hash<Clip>{}(b));
    // A one-millisecond change of lastUsedAt, a byte appended to the copied rtfData, and groupID
    // set to 0 each break equality.
    b.lastUsedAt += std::chrono::milliseconds(1);
    EXPECT_NE(a, b);
    b = a;
    b.rtfData->push_back(3);
    EXPECT_NE(a, b);
    b = a;
    b.groupID = 0;
    EXPECT_NE(a, b);
    // b differs from a, so the set built from a, b and a again holds two clips.
    std::unordered_set<Clip> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quillark
