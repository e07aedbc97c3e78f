/*
 * Builds the vision-only projector in two passes. First gguf assembles a new header from the
 * source's keys, with the audio flag turned off, and from the description of each non-audio
 * tensor, and writes only that metadata to the output. Then each kept tensor's bytes are copied
 * straight from the source file to the offset the new header assigned it, after the header padded
 * to the alignment. stripAudioEncoder wraps this so that any exception removes the partial output
 * before propagating.
 */
#include "semantic/StripAudioEncoder.h"

#include <fcntl.h>
#include <ggml.h>
#include <gguf.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "semantic/EmbedError.h"
#include "semantic/FileDescriptor.h"

namespace quillark {

namespace fs = std::filesystem;

namespace {

// The presence of this key marks the expected projector; its value in the copy is rewritten to
// false.
constexpr const char* kAudioEncoderKey = "clip.has_audio_encoder";
// Tensors are copied in pieces of this size, so memory stays bounded whatever
// the largest tensor is.
constexpr std::size_t kCopySize = 4 * 1024 * 1024;

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};
using GgufContext = std::unique_ptr<gguf_context, GgufDeleter>;
using GgmlContext = std::unique_ptr<ggml_context, GgmlDeleter>;

bool isAudioTensor(std::string_view name) {
    return name.starts_with("a.") || name.starts_with("mm.a.");
}

// For example, value 100 with alignment 32 gives 131 / 32 = 4, then 4 × 32 = 128.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Copies up to `size` bytes; returns how many the source had.
std::uint64_t copyRange(FileDescriptor& from, std::uint64_t fromOffset, FileDescriptor& to,
                        std::uint64_t toOffset, std::uint64_t size, std::vector<char>& buffer) {
    std::uint64_t copied = 0;
    while (copied < size) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - copied));
        // A 10 MiB tensor with the 4 MiB buffer is copied in pieces of 4, 4 and 2 MiB. A short
        // read ends the loop, and the count returned lets the caller detect a truncated source.
        const std::size_t got = from.readFullyAt(buffer.data(), piece, fromOffset + copied);
        to.writeAllAt(buffer.data(), got, toOffset + copied);
        copied += got;
        if (got < piece) {
            break;
        }
    }
    return copied;
}

void writeVisionOnly(const fs::path& source, const fs::path& output) {
    const std::string sourceName = source.filename().string();

    // gguf_init_from_file stores its metadata-only ggml context here. Both are wrapped at once, so
    // each is freed on every exit path.
    ggml_context* rawMeta = nullptr;
    const gguf_init_params params{/*no_alloc=*/true, /*ctx=*/&rawMeta};
    GgufContext src(gguf_init_from_file(source.c_str(), params));
    GgmlContext meta(rawMeta);
    if (!src || !meta) {
        throw EmbedError("Can't read " + sourceName);
    }
    if (gguf_find_key(src.get(), kAudioEncoderKey) < 0) {
        throw EmbedError(sourceName + " is not an EmbeddingGemma 2 mmproj");
    }

    GgufContext trimmed(gguf_init_empty());
    // All keys are copied first, so the override below replaces the audio flag rather than being
    // replaced by it.
    gguf_set_kv(trimmed.get(), src.get());
    gguf_set_val_bool(trimmed.get(), kAudioEncoderKey, false);

    std::vector<std::int64_t> kept;
    const std::int64_t tensorCount = gguf_get_n_tensors(src.get());
    for (std::int64_t i = 0; i < tensorCount; ++i) {
        const char* name = gguf_get_tensor_name(src.get(), i);
        if (isAudioTensor(name)) {
            continue;
        }
        // The description comes from the no_alloc metadata context, so no tensor data is read. The
        // index in kept matches this tensor's index in trimmed, which the copy loop relies on.
        const ggml_tensor* tensor = ggml_get_tensor(meta.get(), name);
        if (tensor == nullptr) {
            throw EmbedError("Can't read " + sourceName);
        }
        gguf_add_tensor(trimmed.get(), tensor);
        kept.push_back(i);
    }

    // With only_meta, the file holds the header and tensor descriptions but no data; the data
    // follows below.
    if (!gguf_write_to_file(trimmed.get(), output.c_str(), /*only_meta=*/true)) {
        throw EmbedError("Can't write " + output.filename().string());
    }

    // The output is written only at explicit offsets, so it is opened without truncating or
    // appending.
    FileDescriptor in = FileDescriptor::open(source, O_RDONLY);
    FileDescriptor out = FileDescriptor::open(output, O_WRONLY);
    const std::uint64_t sourceData = gguf_get_data_offset(src.get());
    const std::uint64_t alignment = gguf_get_alignment(trimmed.get());
    // The data section starts at the end of the written header, rounded up to the alignment. The
    // trimmed tensor offsets are relative to this point.
    const std::uint64_t base = roundUp(out.seekToEnd(), alignment);

    std::vector<char> buffer(kCopySize);
    std::uint64_t end = base;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::int64_t i = kept[k];
        const std::uint64_t size = gguf_get_tensor_size(src.get(), i);
        const std::uint64_t at =
            base + gguf_get_tensor_offset(trimmed.get(), static_cast<std::int64_t>(k));
        const std::uint64_t copied =
            copyRange(in, sourceData + gguf_get_tensor_offset(src.get(), i), out, at, size, buffer);
        // A tensor cut short is as unusable as a missing one, the last one included.
        if (copied < size) {
            throw EmbedError(sourceName + " is truncated");
        }
        // end tracks the padded end of the last tensor copied so far.
        end = roundUp(at + copied, alignment);
    }
    // The final length therefore includes the padding after the last tensor.
    out.truncate(end);
}

}  // namespace

void stripAudioEncoder(const fs::path& source, const fs::path& output) {
    try {
        writeVisionOnly(source, output);
    } catch (...) {
        // An error while removing is ignored, so the original exception is the one that
        // propagates.
        std::error_code ignored;
        fs::remove(output, ignored);
        throw;
    }
}

}  // namespace quillark
