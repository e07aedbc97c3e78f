#include "semantic/ModelFile.h"

#include <algorithm>

// The expected digests are fixed when the application is built (see
// src/semantic/CMakeLists.txt); they stay empty in a build that was not told
// them, and such a build refuses to install the files.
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
// always describe the bytes served.
constexpr const char* kModelBaseUrl =
    "https://huggingface.co/ggml-org/embeddinggemma-2-GGUF/resolve/"
    "bfcd298762cc34d0357ece5ebdd31791a3a374d8/";

std::string urlOf(const char* name) {
    return std::string(kModelBaseUrl) + name;
}

}  // namespace

bool ModelFile::hasKnownDigest() const {
    return sha256.size() == 64 && std::all_of(sha256.begin(), sha256.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

const ModelFile& ModelFile::textModel() {
    static const ModelFile file{"embeddinggemma-2-Q8_0.gguf", urlOf("embeddinggemma-2-Q8_0.gguf"),
                                309'855'456, QUILLARK_TEXT_MODEL_SHA256};
    return file;
}

const ModelFile& ModelFile::visionProjector() {
    static const ModelFile file{"mmproj-embeddinggemma-2-Q8_0.gguf",
                                urlOf("mmproj-embeddinggemma-2-Q8_0.gguf"), 554'821'024,
                                QUILLARK_VISION_PROJECTOR_SHA256};
    return file;
}

const ModelFile& ModelFile::trimmedVisionProjector() {
    static const ModelFile file{"mmproj-embeddinggemma-2-vision-Q8_0.gguf", visionProjector().url,
                                226'342'880, QUILLARK_TRIMMED_VISION_PROJECTOR_SHA256};
    return file;
}

}  // namespace quillark
