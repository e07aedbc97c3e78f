/*
 * Says whether a file's first bytes look like an audio or video container, so a failed image
 * decode can be reported as the wrong kind of file rather than a broken picture. Fixed signatures
 * are compared at fixed offsets by `at`, which fails when the head is too short, so a truncated
 * head never matches. MPEG audio frames and the MP4 box format need small decoders of their own.
 */
#include "semantic/MediaSniffer.h"

#include <array>
#include <cstring>
#include <string_view>

namespace quillark {

namespace {

bool at(std::span<const std::uint8_t> head, std::size_t offset, std::string_view magic) {
    // The size check comes first, so memcmp never reads past a short head.
    return head.size() >= offset + magic.size() &&
           std::memcmp(head.data() + offset, magic.data(), magic.size()) == 0;
}

// An MP3 frame header: 11 sync bits, a valid version, layer, bit rate and
// sample rate index.
bool isMpegAudioFrame(std::span<const std::uint8_t> h) {
    // Needs four bytes; the first byte and the top three bits of the second are the sync pattern.
    if (h.size() < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
        return false;
    }
    const int version = (h[1] >> 3) & 0x03;
    const int layer = (h[1] >> 1) & 0x03;
    const int bitrate = (h[2] >> 4) & 0x0F;
    const int rate = (h[2] >> 2) & 0x03;
    // Rejecting the reserved field values keeps random data that starts with the sync bits from
    // passing as MP3.
    return version != 1 && layer != 0 && bitrate != 0x0F && rate != 0x03;
}

bool isIsoMediaVideoOrAudio(std::span<const std::uint8_t> head) {
    // "ftyp" at offset 4 marks the box format; the brand at offset 8 decides what it holds.
    if (!at(head, 4, "ftyp")) {
        return false;
    }
    // Still-image brands of the same box format; any other brand counts as audio or video.
    constexpr std::array<std::string_view, 8> kImageBrands = {"heic", "heix", "heim", "heis",
                                                              "mif1", "msf1", "avif", "avis"};
    for (std::string_view brand : kImageBrands) {
        if (at(head, 8, brand)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isAudioOrVideoHeader(std::span<const std::uint8_t> head) {
    // RIFF and FORM also wrap other formats, so the form type at offset 8 decides; RIFF WebP
    // returns false here.
    if (at(head, 0, "RIFF")) {
        return at(head, 8, "WAVE") || at(head, 8, "AVI ");
    }
    if (at(head, 0, "FORM")) {
        return at(head, 8, "AIFF") || at(head, 8, "AIFC");
    }
    static constexpr std::string_view kMatroska("\x1A\x45\xDF\xA3", 4);
    static constexpr std::string_view kAsf("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8);
    static constexpr std::string_view kMpegPs("\x00\x00\x01\xBA", 4);
    return at(head, 0, "ID3") || at(head, 0, "fLaC") || at(head, 0, "OggS") ||
           at(head, 0, "caff") || at(head, 0, "FLV\x01") || at(head, 0, kMatroska) ||
           at(head, 0, kAsf) || at(head, 0, kMpegPs) || isIsoMediaVideoOrAudio(head) ||
           isMpegAudioFrame(head);
}

}  // namespace quillark
