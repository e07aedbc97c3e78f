/*
 * Decides, from metadata alone, whether a file is already a vision-only projector. The file size
 * is taken first. gguf then reads the header with no_alloc and without a ggml context, and the
 * architecture, both encoder flags, and each tensor's name and byte range are checked in turn. Any
 * failure on the way, including a missing or unreadable file, gives false rather than an
 * exception.
 */
#include "semantic/VisionOnlyProjector.h"

#include <ggml.h>
#include <gguf.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

namespace quillark {

namespace {

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};

// A missing key, or one of another type, counts as absent and leaves value untouched.
bool boolKey(const gguf_context* context, const char* key, bool& value) {
    const std::int64_t id = gguf_find_key(context, key);
    if (id < 0 || gguf_get_kv_type(context, id) != GGUF_TYPE_BOOL) {
        return false;
    }
    value = gguf_get_val_bool(context, id);
    return true;
}

bool isClip(const gguf_context* context) {
    // The architecture must be a string equal to "clip"; a key of another type fails.
    const std::int64_t id = gguf_find_key(context, "general.architecture");
    return id >= 0 && gguf_get_kv_type(context, id) == GGUF_TYPE_STRING &&
           std::strcmp(gguf_get_val_str(context, id), "clip") == 0;
}

// No audio tensor, at least one vision tensor, and all data inside the file.
bool tensorsFit(const gguf_context* context, std::uintmax_t fileSize) {
    const std::int64_t count = gguf_get_n_tensors(context);
    const std::uint64_t data = gguf_get_data_offset(context);
    bool vision = false;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string_view name = gguf_get_tensor_name(context, i);
        if (name.starts_with("a.") || name.starts_with("mm.a.")) {
            return false;
        }
        vision = vision || name.starts_with("v.");
        // Tensor offsets are relative to the data section, so a tensor ending even one byte past
        // the file size fails the test.
        const std::uint64_t end =
            data + gguf_get_tensor_offset(context, i) + gguf_get_tensor_size(context, i);
        if (end > fileSize) {
            return false;
        }
    }
    return vision;
}

}  // namespace

bool isVisionOnlyProjector(const std::filesystem::path& path) {
    std::error_code error;
    const auto fileSize = std::filesystem::file_size(path, error);
    if (error) {
        return false;
    }
    const gguf_init_params params{/*no_alloc=*/true, /*ctx=*/nullptr};
    const std::unique_ptr<gguf_context, GgufDeleter> context(
        gguf_init_from_file(path.c_str(), params));
    if (!context || !isClip(context.get())) {
        return false;
    }
    bool vision = false;
    bool audio = true;
    // Evaluation stops at the first false test, so the tensors are scanned only when both flags
    // read as required.
    return boolKey(context.get(), "clip.has_vision_encoder", vision) && vision &&
           boolKey(context.get(), "clip.has_audio_encoder", audio) && !audio &&
           tensorsFit(context.get(), fileSize);
}

}  // namespace quillark
