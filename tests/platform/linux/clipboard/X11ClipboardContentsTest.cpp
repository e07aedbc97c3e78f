/*
 * Tests how a clipboard read becomes pasteboard contents. A helper builds a reader result in which
 * each given entry is both offered and read under its own type, then wraps it in contents for the
 * host "quill-box". The tests compare the types, file paths and per-type bytes that the contents'
 * view exposes. They cover mapping X11 and desktop formats to core types, the cap on file lists,
 * dropping large formats and completing a snapshot from what is left, Latin-1 text kept as sent
 * beside its UTF-8 form, and turning file URIs into local paths.
 */
#include <gtest/gtest.h>

#include "platform/linux/clipboard/X11ClipboardContents.h"
#include "platform/linux/clipboard/X11WriteFormats.h"

#include <string>
#include <vector>

namespace quillark {
namespace {

namespace T = PasteboardType;

// What the reader hands over for a copy offering `entries`, read as offered.
X11ClipboardContents read(std::vector<PasteboardEntry> entries,
                          std::vector<std::string> alsoOffered = {}) {
    // Each entry is listed both as a target and as read, in the given order, so the contents see
    // formats the owner offered and the reader actually fetched.
    X11ClipboardReader::Result result;
    for (const auto& entry : entries) {
        result.targets.push_back(entry.type);
        result.readAs.push_back(entry.type);
    }
    // Extra targets are only offered, never read, so they test what the contents make of a format
    // without bytes.
    result.targets.insert(result.targets.end(), alsoOffered.begin(), alsoOffered.end());
    result.entries = std::move(entries);
    // The contents are built with owner change 3, the same number the completed() calls below
    // pass, so those snapshots count as the same copy.
    result.ownerChange = 3;
    // "quill-box" is the local host name that localFilePath accepts alongside localhost in file
    // URIs.
    return X11ClipboardContents(result, "quill-box");
}

std::string utf16(const std::u16string& text) {
    // Reinterprets the UTF-16 code units as raw bytes in the host's byte order, two bytes per
    // unit, as a Mozilla link's format carries them.
    return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

std::optional<std::string> data(const X11ClipboardContents& contents, std::string_view type) {
    const auto bytes = contents.view()->data(type);
    // An absent format becomes nullopt, so an expected nullopt tells a missing format apart from
    // empty bytes.
    return bytes ? std::optional(bytes->str()) : std::nullopt;
}

TEST(X11ClipboardContents, ReadsWhatOwnersOfferUnderTheCoreNames) {
    struct Case {
        const char* name;
        std::vector<PasteboardEntry> entries;
        std::vector<std::string> types;
        std::vector<std::string> paths;
        std::optional<std::string> url = std::nullopt;
        std::optional<std::string> text = std::nullopt;
    };
    // GNOME's list starts with the operation line ("copy"), then one URI per line; the https line
    // names no local file, so only /home/u/b.txt becomes a path.
    const std::string files = "copy\nfile:///home/u/b.txt\nhttps://example.org/";
    const std::vector<Case> cases = {
        {"a uri-list names its kinds in the order they come",
         {{"text/uri-list", "# comment\r\nhttps://example.com/\r\nfile:///tmp/a%20b.txt\r\n"},
          {"text/plain;charset=utf-8", "names"}},
         {std::string(T::url), std::string(T::fileURL), std::string(T::string)},
         {"/tmp/a b.txt"},
         "https://example.com/",
         "names"},
        {"GNOME's list gives the paths where the uri-list names no local file",
         {{"text/uri-list", "file://elsewhere/x\r\n"}, {"x-special/gnome-copied-files", files}},
         {std::string(T::fileURL)},
         {"/home/u/b.txt"}},
        {"a uri-list's local files win over GNOME's list",
         {{"x-special/gnome-copied-files", files}, {"text/uri-list", "file:///a\r\n"}},
         {std::string(T::fileURL)},
         {"/a"}},
        {"GNOME's list without its operation names nothing",
         {{"x-special/gnome-copied-files", "file:///a\nfile:///b"}},
         {},
         {}},
        {"a Mozilla link gives its address",
         {{"text/x-moz-url", utf16(u"https://mozilla.org/ \nThe title")}},
         {std::string(T::url)},
         {},
         "https://mozilla.org/"},
        {"UTF-8 text wins over plain text, and markers keep their names",
         {{"text/plain", "plain"},
          {"text/plain;charset=utf-8", "utf-8"},
          {"x-kde-passwordManagerHint", "secret"}},
         {std::string(T::string), "x-kde-passwordManagerHint"},
         {},
         std::nullopt,
         "utf-8"},
    };
    // Every case checks all four views, so a case with defaults also asserts that no URL and no
    // text is named.
    for (const Case& c : cases) {
        const auto contents = read(c.entries);
        EXPECT_EQ(contents.view()->types(), c.types) << c.name;
        EXPECT_EQ(contents.view()->filePaths(), c.paths) << c.name;
        EXPECT_EQ(data(contents, T::url), c.url) << c.name;
        EXPECT_EQ(data(contents, T::string), c.text) << c.name;
    }
    // Formats offered but not read name no type they could not show.
    EXPECT_EQ(read({}, {"text/uri-list", "image/png"}).view()->types(),
              std::vector<std::string>{std::string(T::png)});
}

// Local paths past what any clip could hold are never made: the list stops
// at the first path past the cap, yet every kind of URI in it is still named.
TEST(X11ClipboardContents, AFileListStopsAtTheFirstPathPastTheCap) {
    const std::string name(999, 'f');
    std::string list;
    // 7000 paths of 1000 bytes each ("/" plus 999 'f'), about 7 MB joined, far past the cap, with
    // a web address after them all.
    for (int i = 0; i < 7000; ++i) {
        list += "file:///" + name + "\r\n";
    }
    list += "https://example.com/\r\n";
    const auto contents = read({{"text/uri-list", list}});
    const auto& paths = contents.view()->filePaths();
    // Starts at one less than the number of paths to count a separator between each pair, as if
    // the paths were joined by newlines.
    std::size_t joined = paths.size() - 1;
    for (const auto& path : paths) {
        joined += path.size();
    }
    // The kept paths pass the cap only with the last one: 4996 paths of 1000 bytes plus 4995
    // separators come to 5,000,995, and without the last they come to 4,999,994, so the cap must
    // lie in between.
    EXPECT_GT(joined, PasteboardContents::maxFileListBytes);
    EXPECT_LE(joined - paths.back().size() - 1, PasteboardContents::maxFileListBytes);
    EXPECT_EQ(paths.size(), 4996u);
    // The https line comes after the cut yet is still named as a URL, so naming kinds scans the
    // whole list while making paths stops.
    EXPECT_EQ(contents.view()->types(),
              (std::vector<std::string>{std::string(T::fileURL), std::string(T::url)}));
    EXPECT_EQ(data(contents, T::url), "https://example.com/");
}

// Once a copy was handled only what is small is kept: the types stay, a
// large format and a long file list go, and a snapshot of the same copy is
// completed with what is left.
TEST(X11ClipboardContents, WithoutLargeFormatsKeepsTheTypesAndTheSmallOnes) {
    const std::string image(2000, 'p');
    const auto full = read({{"text/uri-list", "file:///a\r\nfile:///bbbbbbbbbb\r\n"},
                            {"text/plain;charset=utf-8", "names"},
                            {"image/png", image}});
    // Limit 100 drops the 2000-byte PNG but keeps the text and the two paths, which are 2 and 11
    // bytes; limit 10 below is too small for the paths.
    const auto small = full.withoutLarge(100);
    // The types stay as before even for dropped formats.
    EXPECT_EQ(small.view()->types(), full.view()->types());
    EXPECT_EQ(small.view()->filePaths(), (std::vector<std::string>{"/a", "/bbbbbbbbbb"}));
    EXPECT_EQ(data(small, T::string), "names");
    EXPECT_EQ(data(small, T::png), std::nullopt);
    EXPECT_EQ(full.withoutLarge(10).view()->filePaths(), std::vector<std::string>{});
    // Asked for the text and the PNG, only the text can be supplied, because the PNG was dropped
    // by withoutLarge.
    const auto completed = small.completed({}, {"text/plain;charset=utf-8", "image/png"}, 3);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].type, "text/plain;charset=utf-8");
    // The same bytes, not a copy of them.
    EXPECT_TRUE(completed[0].bytes.shares(full.entries()[1].bytes));
}

// An owner's text offered only as STRING (Latin-1): capture reads it as
// UTF-8, a snapshot cut short is completed with it as it was sent, and Qt is
// given the UTF-8 form when it is put back.
TEST(X11ClipboardContents, ALatin1TextIsGivenBackAsSentAndToQtAsUtf8) {
    X11ClipboardReader::Result result;
    result.targets = {"STRING"};
    result.readAs = {"STRING"};
    // The entry holds the UTF-8 form read from the owner, while stringAsSent keeps the owner's own
    // Latin-1 bytes ("caf" then one 0xE9 byte).
    result.entries = {{"text/plain", "caf\xC3\xA9"}};
    result.stringAsSent = SharedBytes("caf\xE9");
    result.ownerChange = 3;
    const X11ClipboardContents contents(result, "quill-box");
    EXPECT_EQ(data(contents, T::string), "caf\xC3\xA9");

    // Completing the STRING target answers with the Latin-1 bytes as sent, not the UTF-8 text the
    // entries hold.
    const auto completed = contents.completed({}, {"STRING"}, 3);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].type, "STRING");
    EXPECT_EQ(completed[0].bytes, SharedBytes("caf\xE9"));
    // The Latin-1 form is 4 bytes and its UTF-8 form 5, so limit 100 keeps both, while limit 3
    // drops them and latin1Text gives nothing.
    const auto text = contents.withoutLarge(100).latin1Text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->latin1, SharedBytes("caf\xE9"));
    EXPECT_EQ(text->utf8, SharedBytes("caf\xC3\xA9"));
    EXPECT_EQ(contents.withoutLarge(3).latin1Text(), std::nullopt);

    // Finds the bytes forQt puts under Qt's text/plain type, or nothing when it puts none.
    const auto qtText =
        [](const std::vector<PasteboardEntry>& entries) -> std::optional<SharedBytes> {
        for (const auto& entry : entries) {
            if (entry.type == "text/plain") {
                return entry.bytes;
            }
        }
        return std::nullopt;
    };
    // Given the known pair, forQt hands Qt the UTF-8 form of the STRING entry.
    const auto given = qtText(X11WriteFormats::forQt(completed, &*text));
    ASSERT_TRUE(given);
    EXPECT_EQ(*given, SharedBytes("caf\xC3\xA9"));
    // Without the known form, a small text is converted and a large one is
    // left to the other programs, which are answered from the owner's STRING.
    EXPECT_EQ(qtText(X11WriteFormats::forQt(completed)), SharedBytes("caf\xC3\xA9"));
    // One byte past the conversion limit, so forQt gives Qt no text; latin1TextOf still converts
    // it, each 0xE9 becoming two UTF-8 bytes, doubling the size.
    const std::string large(X11WriteFormats::maxConvertedBytes + 1, '\xE9');
    EXPECT_EQ(qtText(X11WriteFormats::forQt({{"STRING", large}})), std::nullopt);
    const auto converted = X11WriteFormats::latin1TextOf({{"STRING", large}});
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->utf8.size(), 2 * large.size());
    // An owner that also offers UTF8_STRING needs no Latin-1 conversion, so no pair is made.
    EXPECT_EQ(X11WriteFormats::latin1TextOf({{"STRING", "a"}, {"UTF8_STRING", "a"}}), std::nullopt);
}

TEST(X11ClipboardContentsFileUri, LocalFormsNameOnePathAndOtherHostsNone) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///tmp/x.png", "/tmp/x.png"},
        {"file://localhost/tmp/x.png", "/tmp/x.png"},
        {"FILE://LocalHost/tmp/x.png", "/tmp/x.png"},
        {"file://quill-box/tmp/x.png", "/tmp/x.png"},
        {"file://QUILL-BOX/tmp/x.png", "/tmp/x.png"},
        {"file:/tmp/x.png", "/tmp/x.png"},
        {"file:///tmp/a%20b%C3%A9.txt", "/tmp/a b\u00E9.txt"},
        {"file:///", "/"},
        {"file://otherhost/tmp/x.png", std::nullopt},
        {"file://user@localhost/tmp/x.png", std::nullopt},
        {"file://localhost:99/tmp/x.png", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:tmp/x.png", std::nullopt},
        {"file:///tmp/%zz", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/x?query", std::nullopt},
        {"http://localhost/tmp/x.png", std::nullopt},
        {"file:///a%2Fb%25c/./d/../e;f=g@h:i~'()*+,!$&", "/a/b%c/./d/../e;f=g@h:i~'()*+,!$&"},
        {"file:///tmp/%7e%7E%41%20%7F%C3%A9", "/tmp/~~A \u007F\u00E9"},
        {"file:////server/x", "//server/x"},
        {"file:///tmp/x#part", std::nullopt},
        {"file:///tmp/a b", std::nullopt},
        {"file:///tmp/%4", std::nullopt},
    };
    // Only file URIs with no host, localhost or the local host name (any case), and with a valid
    // percent-encoding, give a path; user info, a port, a query, a fragment, a raw space, a NUL or
    // a relative form give none.
    for (const Case& c : cases) {
        EXPECT_EQ(X11ClipboardContents::localFilePath(c.uri, "quill-box"), c.path) << c.uri;
    }
    // With an empty host name only host-free and localhost forms are local, so a URI naming
    // "quill-box" is then another host.
    EXPECT_EQ(X11ClipboardContents::localFilePath("file:///tmp/x", ""), "/tmp/x");
    EXPECT_EQ(X11ClipboardContents::localFilePath("file://quill-box/tmp/x", ""), std::nullopt);
}

}  // namespace
}  // namespace quillark
