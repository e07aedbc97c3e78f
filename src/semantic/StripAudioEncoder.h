#pragma once

#include <filesystem>

namespace quillark {

// Writes the vision-only copy of an EmbeddingGemma 2 projector file to
// `output` (replacing whatever is there): every key of the source with
// "clip.has_audio_encoder" set to false, and every tensor except the audio
// encoder's ("a.*") and its projection ("mm.a.*"), laid out exactly as ggml's
// GGUF writer lays out that content. Tensor data is copied file to file, never
// loaded through ggml.
//
// Throws EmbedError when the source is not a readable GGUF file, not such a
// projector, or ends before its tensors do; file failures are std::system_error.
// After any failure nothing is left at `output`.
void stripAudioEncoder(const std::filesystem::path& source, const std::filesystem::path& output);

}  // namespace quillark
