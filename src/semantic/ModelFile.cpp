#include "semantic/ModelFile.h"

#include <algorithm>

// The expected digests can be fixed when the application is built (see
// src/semantic/CMakeLists.txt). A build that was not told them takes the digests
// of the two downloaded files from the model host's record of them at the
// pinned revision, and accepts the trimmed file by its form (ModelDownloader).
#ifndef QUILLARK_TEXT_MODEL_SHA256
#define QUILLARK_TEXT_MODEL_SHA256 ""
#endif
#ifndef QUILLARK_VISION_PROJECTOR_SHA256
#define QUILLARK_VISION_PROJECTOR_SHA256 ""
#endif
#ifndef QUILLARK_TRIMMED_VISION_PROJECTOR_SHA256
#define QUILLARK_TRIMMED_VISION_PROJECTOR_SHA256 ""
#endif

namespace quillark {

namespace {

// The model repository at a fixed revision, so the sizes and digests below
// always describe the bytes served. "resolve" serves a file's bytes, "raw" the
// Git LFS pointer that the repository holds in its place.
constexpr const char* kModelOrigin = "https://huggingface.co/ggml-org/embeddinggemma-2-GGUF/";
constexpr const char* kRevision = "bfcd298762cc34d0357ece5ebdd31791a3a374d8/";

std::string urlOf(const char* name) {
    return std::string(kModelOrigin) + "resolve/" + kRevision + name;
}

std::string pointerUrlOf(const char* name) {
    return std::string(kModelOrigin) + "raw/" + kRevision + name;
}

}  // namespace

bool ModelFile::hasKnownDigest() const {
    return sha256.size() == 64 && std::all_of(sha256.begin(), sha256.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

const ModelFile& ModelFile::textModel() {
    static const ModelFile file{"embeddinggemma-2-Q8_0.gguf", urlOf("embeddinggemma-2-Q8_0.gguf"),
                                309'855'456, QUILLARK_TEXT_MODEL_SHA256,
                                pointerUrlOf("embeddinggemma-2-Q8_0.gguf")};
    return file;
}

const ModelFile& ModelFile::visionProjector() {
    static const ModelFile file{"mmproj-embeddinggemma-2-Q8_0.gguf",
                                urlOf("mmproj-embeddinggemma-2-Q8_0.gguf"), 554'821'024,
                                QUILLARK_VISION_PROJECTOR_SHA256,
                                pointerUrlOf("mmproj-embeddinggemma-2-Q8_0.gguf")};
    return file;
}

const ModelFile& ModelFile::trimmedVisionProjector() {
    static const ModelFile file{"mmproj-embeddinggemma-2-vision-Q8_0.gguf", visionProjector().url,
                                226'342'880, QUILLARK_TRIMMED_VISION_PROJECTOR_SHA256, ""};
    return file;
}

}  // namespace quillark
