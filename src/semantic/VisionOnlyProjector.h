#pragma once

#include <filesystem>

namespace quillark {

// True when the file opens as a GGUF vision projector ("clip" with a vision
// encoder) that holds no audio encoder: the key "clip.has_audio_encoder" is
// false, no tensor belongs to the audio encoder, and every tensor's bytes lie
// inside the file. Only the descriptions are read, never the tensor data.
bool isVisionOnlyProjector(const std::filesystem::path& path);

}  // namespace quillark
