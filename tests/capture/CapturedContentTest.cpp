/*
 * Checks CapturedContent's factories: each kind's content hash against fixed SHA-256 vectors, its
 * byte size, kind and text, and that hashing takes the text bytes exactly as given under a kind
 * tag. Plain and rich copies of one text share a hash, while the same bytes under the text and URL
 * tags differ.
 */
#include "capture/CapturedContent.h"

#include <gtest/gtest.h>

namespace quillark {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Fixed vectors: SHA-256 of the tag directly followed by the content bytes.
TEST(CapturedContentTest, HashMatchesFixedVectorsForEveryKind) {
    const auto text = CapturedContent::makeText("abc");
    EXPECT_EQ(text.contentHash, "079c78de91949fcda96e4e0c8427e71e4dc90fe78da365a3340a247df7053ff8");
    EXPECT_EQ(text.byteSize, 3);
    EXPECT_EQ(text.kind, ClipKind::text);

    const auto rtf = CapturedContent::makeRTF("abc", bytes("{\\rtf1 abc}"));
    EXPECT_EQ(rtf.contentHash, text.contentHash);  // rich and plain copies are one clip
    // byteSize adds the RTF bytes to the plain text: 3 + 11.
    EXPECT_EQ(rtf.byteSize, 3 + 11);
    EXPECT_EQ(rtf.kind, ClipKind::rtf);

    const auto url = CapturedContent::makeURL("https://example.com/a?b=1");
    EXPECT_EQ(url.contentHash, "d3541b0d204c127d91fc5a29f8b9066944027d7d8286f52d8961a604f8f77369");
    EXPECT_EQ(url.text, "https://example.com/a?b=1");
    EXPECT_EQ(url.url, "https://example.com/a?b=1");

    const auto files = CapturedContent::makeFiles({FileURL("/tmp/a b.txt"), FileURL("/tmp/c.png")});
    // Paths are joined with a newline: 12 + 1 + 10 = 23 bytes.
    EXPECT_EQ(files.text, "/tmp/a b.txt\n/tmp/c.png");  // decoded: the space stays a space
    EXPECT_EQ(files.contentHash,
              "f9ac4b1101d02260826954c779470f48806d634e2dc7c1926c60204830fd6296");
    EXPECT_EQ(files.byteSize, 23);

    const auto empty = CapturedContent::makeImage({});
    EXPECT_EQ(empty.contentHash,
              "6105d6cc76af400325e94d588ce511be5bfdbb73b437dc51eca43917d7a43e3d");
    EXPECT_EQ(empty.byteSize, 0);
    // An empty image still gets a hash, but has size 0 and no text.
    EXPECT_FALSE(empty.text);
}

TEST(CapturedContentTest, TextIsHashedExactlyAsRead) {
    EXPECT_NE(CapturedContent::makeText("abc ").contentHash,
              CapturedContent::makeText("abc").contentHash);
    EXPECT_NE(CapturedContent::makeText("a\r\nb").contentHash,
              CapturedContent::makeText("a\nb").contentHash);
    // Same bytes under another tag are another clip.
    EXPECT_NE(CapturedContent::makeText("https://a.example").contentHash,
              CapturedContent::makeURL("https://a.example").contentHash);
    // hashText under "text" matches makeText, so that is the tag makeText hashes with.
    EXPECT_EQ(CapturedContent::hashText("text", "abc"),
              CapturedContent::makeText("abc").contentHash);
}

}  // namespace
}  // namespace quillark
