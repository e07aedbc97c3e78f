#pragma once

#include <cstdint>
#include <string>

namespace quillark {

// A model file that Smart search needs in the models folder.
struct ModelFile {
    // File name inside the models folder.
    std::string name;
    std::string url;
    // Exact size of the complete file.
    std::int64_t byteSize = 0;
    // Expected SHA-256 of the complete file, 64 lowercase hexadecimal digits;
    // empty when this build was not given it.
    std::string sha256;
    // Where the model host keeps its record of the file at the pinned revision
    // (the Git LFS pointer with its digest and size): the source of the digest
    // when the build has none. Empty for a file that is never downloaded.
    std::string pointerUrl;

    // True when `sha256` is a well-formed digest that a file can be checked
    // against. A file without one is never installed.
    bool hasKnownDigest() const;

    // The EmbeddingGemma 2 text model.
    static const ModelFile& textModel();
    // The published vision encoder file (vision and audio encoders); only
    // downloaded to be trimmed.
    static const ModelFile& visionProjector();
    // The vision-only file made from `visionProjector` by trimming; never
    // downloaded itself, so its url is the full file's.
    static const ModelFile& trimmedVisionProjector();
};

}  // namespace quillark
