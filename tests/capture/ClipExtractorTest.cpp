/*
 * Checks what ClipExtractor::extract keeps from a pasteboard and which form it prefers. File URLs
 * come first, then links, rich text or plain text, then PNG or TIFF images, then the link type.
 * Size caps and UTF-8 checks can drop a change. Each case copies entries into a fresh
 * FakePasteboard and extracts through a Logger backed by a MemoryLog. It then compares the kind,
 * text, byte size, hash length and an expected info line. Later tests pin down HTML as the rich
 * form, shared hashes, trailing NUL trimming and how detectURL accepts and rewrites links.
 */
#include "capture/ClipExtractor.h"

#include <gtest/gtest.h>

#include "fakes/FakePasteboard.h"
#include "fakes/MemoryLog.h"

namespace quillark {
namespace {

using test::FakePasteboard;
using test::MemoryLog;
namespace T = PasteboardType;

// Builds one pasteboard entry of the given type, moving the bytes into it so large payloads are
// not copied twice.
PasteboardEntry e(std::string_view type, std::string bytes) {
    return {std::string(type), std::move(bytes)};
}

// One row of the preference table; every check except the presence of content and its kind can be
// switched off by leaving its field at the default.
struct Case {
    std::string name;
    std::vector<PasteboardEntry> entries;
    // An empty optional means extract must return no content at all, so none of the fields below
    // are read.
    std::optional<ClipKind> kind;                    // nothing: no content
    std::optional<std::string> text = std::nullopt;  // expected `text` when checked
    // The default of -1 skips the size check, since a real size is never negative.
    std::int64_t byteSize = -1;                      // checked when >= 0
    // Matched as a substring of an info-level line, so only a distinctive part of the message is
    // needed; an empty string skips the check.
    std::string log = {};  // a part of the info line, when one is expected
    // Makes the fake refuse to read its file URLs, so the extractor must fall through to the next
    // form as if no files were offered.
    bool fileURLsUnreadable = false;
};

TEST(ClipExtractorTest, ExtractsByOrderOfPreference) {
    // Ten bytes in all (the 0x89 byte plus "PNG-bytes"), which is why the unreadable-URL image
    // case expects a byteSize of 10.
    const std::string png = "\x89PNG-bytes";
    // Six million bytes, past the 5,000,000-byte text cap that the expected log line names.
    const std::string bigText(6'000'000, 'a');
    // Exactly at the caps: the matching cases expect 5,000,000 bytes of text and 50,000,000 bytes
    // of image to be kept, so one more byte (as in overCapImage) crosses the limit.
    const std::string capText(ClipExtractor::maxTextBytes, 'b');
    const std::string overCapImage(ClipExtractor::maxImageBytes + 1, 'p');
    const std::string capImage(ClipExtractor::maxImageBytes, 'q');
    // For file lists, paths are joined with newlines before the text cap is applied. Two paths of
    // 2,500,001 bytes join to 5,000,003 and drop the change. Paths of 2,500,000 and 2,499,999 plus
    // the newline come to exactly 5,000,000 and are kept. For rich text, byteSize adds the plain
    // text to the RTF, e.g. 2 for "hi" plus 10 for its RTF.
    const std::vector<Case> cases = {
        {"files win over their name and icon",
         {e(T::fileURL, "/home/u/a b.txt"), e(T::fileURL, "/home/u/c.png"), e(T::string, "a b.txt"),
          e(T::png, png)},
         ClipKind::file,
         "/home/u/a b.txt\n/home/u/c.png"},
        {"unreadable file URLs fall through to the text",
         {e(T::fileURL, "x"), e(T::string, "hello")},
         ClipKind::text,
         "hello",
         5,
         "",
         true},
        {"unreadable file URLs and no text fall through to the image",
         {e(T::fileURL, "x"), e(T::png, png)},
         ClipKind::image,
         std::nullopt,
         10,
         "",
         true},
        {"a file list whose joined paths pass the text cap drops the change whole",
         {e(T::fileURL, "/" + std::string(2'500'000, 'f')),
          e(T::fileURL, "/" + std::string(2'500'000, 'g')), e(T::string, "names"), e(T::png, png)},
         std::nullopt,
         std::nullopt,
         -1,
         "file list is over 5000000 bytes"},
        {"a file list at the text cap is kept",
         {e(T::fileURL, "/" + std::string(2'499'999, 'f')),
          e(T::fileURL, "/" + std::string(2'499'998, 'g'))},
         ClipKind::file,
         std::nullopt,
         5'000'000},
        {"plain text is kept untrimmed",
         {e(T::string, "  Hello\n")},
         ClipKind::text,
         "  Hello\n",
         8},
        {"blank text next to a PNG gives the image",
         {e(T::string, " \n\t\xC2\xA0"), e(T::png, png)},
         ClipKind::image},
        {"text over the cap drops the change whole",
         {e(T::string, bigText), e(T::png, png)},
         std::nullopt,
         std::nullopt,
         -1,
         "over 5000000 bytes"},
        {"text at the cap is kept",
         {e(T::string, capText)},
         ClipKind::text,
         std::nullopt,
         5'000'000},
        {"a trimmed link becomes a url",
         {e(T::string, " https://example.com/x\n")},
         ClipKind::url,
         "https://example.com/x"},
        {"a scheme in capitals is a link",
         {e(T::string, "HTTPS://Example.com")},
         ClipKind::url,
         "HTTPS://Example.com"},
        {"a link with a space inside is text",
         {e(T::string, "http://exa mple.com")},
         ClipKind::text},
        {"ftp is text", {e(T::string, "ftp://example.com/f")}, ClipKind::text},
        {"mailto is text", {e(T::string, "mailto:someone@example.com")}, ClipKind::text},
        {"http without a host is text", {e(T::string, "http:///path")}, ClipKind::text},
        {"rich text whose plain form is a link gives the url",
         {e(T::rtf, "{\\rtf1 x}"), e(T::string, "https://x.org")},
         ClipKind::url,
         "https://x.org"},
        {"rich text keeps its RTF",
         {e(T::rtf, "{\\rtf1 hi}"), e(T::string, "hi")},
         ClipKind::rtf,
         "hi",
         2 + 10},
        {"a PNG over the cap gives way to the TIFF",
         {e(T::png, overCapImage), e(T::tiff, std::string("II*\0tiff", 8))},
         ClipKind::image,
         std::nullopt,
         8},
        {"images over the cap give way to the link type",
         {e(T::png, overCapImage), e(T::url, "https://a.org/")},
         ClipKind::url,
         "https://a.org/"},
        {"images over the cap and a link type that is no link give nothing",
         {e(T::png, overCapImage), e(T::url, "not a link")},
         std::nullopt,
         std::nullopt,
         -1,
         "no text, link, image or file"},
        {"an image at the cap is kept",
         {e(T::png, capImage)},
         ClipKind::image,
         std::nullopt,
         50'000'000},
        {"empty PNG data is an image of 0 bytes",
         {e(T::png, "")},
         ClipKind::image,
         std::nullopt,
         0},
        {"a TIFF alone is an image", {e(T::tiff, "II*\0")}, ClipKind::image},
        {"an empty clipboard gives nothing",
         {},
         std::nullopt,
         std::nullopt,
         -1,
         "the clipboard is empty"},
        {"invalid UTF-8 gives nothing",
         {e(T::string, "ab\xC3\x28")},
         std::nullopt,
         std::nullopt,
         -1,
         "not valid UTF-8"},
        {"invalid UTF-8 next to a PNG gives the image",
         {e(T::string, "\xED\xA0\x80"), e(T::png, png)},
         ClipKind::image,
         std::nullopt,
         -1,
         "not valid UTF-8"},
        {"an unknown type alone gives nothing",
         {e("application/x-other", "z")},
         std::nullopt,
         std::nullopt,
         -1,
         "no text, link, image or file"},
    };
    // Each case gets its own pasteboard and log, so a line logged by one case can't satisfy
    // another's log check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePasteboard pasteboard;
        pasteboard.copyFromOutside(c.entries);
        // Set after the copy, so the entries still list file URLs but reading them fails at
        // extraction time.
        pasteboard.setFileURLsUnreadable(c.fileURLsUnreadable);
        MemoryLog log;
        const auto content =
            ClipExtractor::extract(*pasteboard.contents(), Logger(log, LogCategory::capture));
        // An assertion rather than an expectation, because the lines below dereference c.kind and
        // content only when both are present.
        ASSERT_EQ(content.has_value(), c.kind.has_value());
        if (content) {
            EXPECT_EQ(content->kind, *c.kind);
            if (c.text) {
                EXPECT_EQ(content->text, c.text);
            }
            if (c.byteSize >= 0) {
                EXPECT_EQ(content->byteSize, c.byteSize);
            }
            // Every kept clip carries a 64-character content hash, whatever its kind.
            EXPECT_EQ(content->contentHash.size(), 64u);
        }
        // Log lines are checked even when content was kept, as with invalid UTF-8 next to a PNG.
        if (!c.log.empty()) {
            EXPECT_TRUE(log.contains(LogLevel::info, c.log));
        }
    }
}

// With no RTF offered, HTML becomes the rich form: the kind is rtf, the markup goes into htmlData,
// and byteSize adds the HTML to the text (10 + 17 for the browser case). A link, empty HTML or
// HTML over the text cap does not count as rich form.
TEST(ClipExtractorTest, KeepsHtmlAsTheRichFormWhenNoRtfIsOffered) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    // Turns a literal into the optional byte vector that rtfData and htmlData are compared
    // against.
    const auto bytes = [](std::string_view text) {
        return Bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    // One byte over the text cap, so this HTML is refused and only the plain words remain.
    const std::string hugeHtml(ClipExtractor::maxTextBytes + 1, '<');
    struct RichCase {
        const char* name;
        std::vector<PasteboardEntry> entries;
        ClipKind kind;
        Bytes rtf;
        Bytes html;
        std::int64_t byteSize;
    };
    const RichCase cases[] = {
        {"a browser's copy",
         {e(T::html, "<b>bold</b> words"), e(T::string, "bold words")},
         ClipKind::rtf,
         std::nullopt,
         bytes("<b>bold</b> words"),
         10 + 17},
        {"RTF wins over HTML",
         {e(T::html, "<i>x</i>"), e(T::rtf, "{\\rtf1 x}"), e(T::string, "x")},
         ClipKind::rtf,
         bytes("{\\rtf1 x}"),
         std::nullopt,
         1 + 9},
        {"a link stays a link",
         {e(T::html, "<a href=\"https://x.org\">x</a>"), e(T::string, "https://x.org")},
         ClipKind::url,
         std::nullopt,
         std::nullopt,
         13},
        {"empty HTML is plain text",
         {e(T::html, ""), e(T::string, "words")},
         ClipKind::text,
         std::nullopt,
         std::nullopt,
         5},
        {"HTML over the text cap is plain text",
         {e(T::html, hugeHtml), e(T::string, "words")},
         ClipKind::text,
         std::nullopt,
         std::nullopt,
         5},
    };
    // Unlike the first table, every case here must give content, so the assertion guards all the
    // checks that follow.
    for (const RichCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakePasteboard pasteboard;
        pasteboard.copyFromOutside(c.entries);
        MemoryLog log;
        const auto content =
            ClipExtractor::extract(*pasteboard.contents(), Logger(log, LogCategory::capture));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->kind, c.kind);
        EXPECT_EQ(content->rtfData, c.rtf);
        EXPECT_EQ(content->htmlData, c.html);
        EXPECT_EQ(content->byteSize, c.byteSize);
    }
    // Both pasteboards are extracted through one logger, and their hashes must match, so the HTML
    // markup does not feed the hash.
    FakePasteboard html;
    html.copyFromOutside({e(T::html, "<b>words</b>"), e(T::string, "words")});
    FakePasteboard plain;
    plain.copyFromOutside({e(T::string, "words")});
    MemoryLog log;
    const Logger logger(log, LogCategory::capture);
    // Searched and deduplicated by its words alone.
    EXPECT_EQ(ClipExtractor::extract(*html.contents(), logger)->contentHash,
              ClipExtractor::extract(*plain.contents(), logger)->contentHash);
}

// The hash ignores the rich form: RTF beside the words hashes like the words alone. A link read
// from plain text and the same link read from the link type also hash alike.
TEST(ClipExtractorTest, RichTextAndPlainCopiesShareAHash) {
    FakePasteboard rich;
    rich.copyFromOutside({e(T::rtf, "{\\rtf1 words}"), e(T::string, "words")});
    FakePasteboard plain;
    plain.copyFromOutside({e(T::string, "words")});
    MemoryLog log;
    const Logger logger(log, LogCategory::capture);
    EXPECT_EQ(ClipExtractor::extract(*rich.contents(), logger)->contentHash,
              ClipExtractor::extract(*plain.contents(), logger)->contentHash);
    // A link copied as text and through the link type are one clip.
    FakePasteboard asText;
    asText.copyFromOutside({e(T::string, "https://example.com/")});
    FakePasteboard asLink;
    asLink.copyFromOutside({e(T::url, "https://example.com/")});
    EXPECT_EQ(ClipExtractor::extract(*asText.contents(), logger)->contentHash,
              ClipExtractor::extract(*asLink.contents(), logger)->contentHash);
}

// A run of NUL bytes at the end of the plain text is stripped before trimming, link detection and
// hashing.
TEST(ClipExtractorTest, TextSentWithItsTerminatingNulIsTheSameText) {
    MemoryLog log;
    const Logger logger(log, LogCategory::capture);
    // Builds a fresh pasteboard per call, so each extraction sees only the entries it is given.
    const auto extract = [&](std::vector<PasteboardEntry> entries) {
        FakePasteboard pasteboard;
        pasteboard.copyFromOutside(std::move(entries));
        return ClipExtractor::extract(*pasteboard.contents(), logger);
    };
    using namespace std::string_literals;
    // As AbiWord sends its text.
    const auto abiword = extract({e(T::rtf, "{\\rtf1 words}"), e(T::string, "words\0"s)});
    const auto editor = extract({e(T::string, "words")});
    ASSERT_TRUE(abiword && editor);
    EXPECT_EQ(abiword->text, "words");
    EXPECT_EQ(abiword->contentHash, editor->contentHash);
    // A run of several trailing NULs is stripped, not just one.
    EXPECT_EQ(extract({e(T::string, "words\0\0"s)})->text, "words");
    // The stripping happens before link detection, or the NUL would make the text fail as a link.
    EXPECT_EQ(extract({e(T::string, "https://example.com/\0"s)})->kind, ClipKind::url);
    // Only a trailing run goes; one inside the text is the owner's.
    EXPECT_EQ(extract({e(T::string, "a\0b"s)})->text, "a\0b"s);
    // Text made only of NULs becomes empty after stripping, and with nothing else offered the
    // change gives no content.
    EXPECT_FALSE(extract({e(T::string, "\0"s)}));
}

// detectURL trims surrounding whitespace and accepts only http or https with a host. It
// percent-encodes non-ASCII bytes and characters such as "|" (é becomes %C3%A9). It keeps a valid
// escape like %41 but encodes a lone "%" as %25. A non-numeric port, a missing host or "//",
// another scheme, or a no-break space inside gives nothing.
TEST(ClipExtractorTest, DetectURL) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://example.com", "https://example.com"},
        {"\t http://example.com:8080/a?q=1#f \n", "http://example.com:8080/a?q=1#f"},
        {"https://user@example.com/", "https://user@example.com/"},
        {"http://[::1]:80/", "http://[::1]:80/"},
        {"https://example.com/caf\xC3\xA9|x", "https://example.com/caf%C3%A9%7Cx"},
        {"https://example.com/%41", "https://example.com/%41"},
        {"https://example.com/100%", "https://example.com/100%25"},
        {"https://example.com:port/", std::nullopt},
        {"https://", std::nullopt},
        {"https:example.com", std::nullopt},
        {"example.com", std::nullopt},
        {"javascript://example.com", std::nullopt},
        {"http://a\xC2\xA0"
         "b.com",
         std::nullopt},  // no-break space inside
        {"", std::nullopt},
    };
    // Each text is traced on failure, so a mismatch names the input that caused it.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ClipExtractor::detectURL(text), expected);
    }
}

}  // namespace
}  // namespace quillark
