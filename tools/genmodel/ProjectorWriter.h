#pragma once

#include <cstdint>
#include <string>

#include <ggml.h>

namespace quillark::genmodel {

// Dimensions of a generated "gemma4v" vision projector (mtmd's "clip" file).
struct ProjectorShape {
    std::uint32_t width = 32;  // vision encoder width
    std::uint32_t layers = 1;
    std::uint32_t feedForward = 64;
    std::uint32_t heads = 2;
    // Rows of each position table; must cover the widest image's patches per
    // side (13,440 px / 16 = 840).
    std::uint32_t positions = 1024;
    // Output width of the projector: must equal the text model's embedding width.
    std::uint32_t textEmbedding = 64;

    static ProjectorShape tiny() { return {}; }
    // The published encoder's dimensions (hidden 768, 16 layers, 12 heads).
    static ProjectorShape real();
};

struct ProjectorOptions {
    ProjectorShape shape = ProjectorShape::tiny();
    ggml_type type = GGML_TYPE_F32;  // matrices; F32, F16 or Q8_0
    // Adds audio keys (clip.has_audio_encoder = true) and three audio tensors
    // ("a.*" first, "mm.a.*" in the middle, "a.*" last), like the published
    // file before its audio half is trimmed off. mtmd refuses such a file.
    bool fakeAudio = false;
    std::uint64_t seed = 1;
};

// Writes the projector with the gguf writer. The plain file carries the same
// keys as the fake-audio one, with clip.has_audio_encoder = false as its last
// key, and its tensors hold the same bytes: trimming the fake-audio file (copy
// the keys, set the key false, drop "a." and "mm.a." tensors) yields exactly the
// plain file for the same seed. Throws std::runtime_error on failure.
void writeProjector(const std::string& path, const ProjectorOptions& options);

}  // namespace quillark::genmodel
