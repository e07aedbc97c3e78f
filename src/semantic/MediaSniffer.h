#pragma once

#include <cstdint>
#include <span>

namespace quillark {

// Recognises common audio and video containers by their first bytes (RIFF
// WAVE/AVI, AIFF, MP3 with or without ID3, FLAC, Ogg, Matroska/WebM, MP4/QuickTime
// and M4A, FLV, ASF, MPEG program streams). Image formats that share a container
// (HEIF and AVIF in the MP4 box format, WebP in RIFF) are not taken for video.
bool isAudioOrVideoHeader(std::span<const std::uint8_t> head);

}  // namespace quillark
