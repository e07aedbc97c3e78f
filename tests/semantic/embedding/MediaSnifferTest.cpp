/*
 * Checks that isAudioOrVideoHeader tells audio and video file heads from image, text and empty
 * heads, using a table of named byte prefixes and whether each should count as media.
 */
#include <gtest/gtest.h>

#include <string>

#include "semantic/MediaSniffer.h"

namespace quillark {
namespace {

// The string's bytes are viewed as unsigned and its size is passed, so embedded zero bytes count
// as part of the head.
bool sniff(const std::string& bytes) {
    return isAudioOrVideoHeader(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(MediaSniffer, TellsAudioAndVideoFromImages) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string head;
        bool media;
    };
    // Some containers are shared: RIFF and ftyp heads carry both media and images, so the expected
    // answer depends on the bytes after the shared prefix, such as webp, heic and avif returning
    // false.
    const Case cases[] = {
        {"wav", "RIFF\x24\0\0\0WAVEfmt "s, true},
        {"avi", "RIFF\x24\0\0\0AVI LIST"s, true},
        {"webp image", "RIFF\x24\0\0\0WEBPVP8 "s, false},
        {"mp3 with tag", "ID3\x04\0\0\0\0"s, true},
        {"mp3 frame", "\xFF\xFB\x90\x44"s, true},
        {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, false},
        {"flac", "fLaC\0\0\0\x22"s, true},
        {"ogg", "OggS\0\x02"s, true},
        {"mp4",
         "\0\0\0\x18"
         "ftypisom"s,
         true},
        {"quicktime",
         "\0\0\0\x14"
         "ftypqt  "s,
         true},
        {"heic image",
         "\0\0\0\x18"
         "ftypheic"s,
         false},
        {"avif image",
         "\0\0\0\x1c"
         "ftypavif"s,
         false},
        {"matroska", "\x1A\x45\xDF\xA3\x01"s, true},
        {"aiff", "FORM\0\0\0\0AIFF"s, true},
        {"png", "\x89PNG\r\n\x1a\n"s, false},
        {"gif", "GIF89a"s, false},
        {"text", "hello there"s, false},
        {"empty", ""s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sniff(c.head), c.media) << c.name;
    }
}

}  // namespace
}  // namespace quillark
