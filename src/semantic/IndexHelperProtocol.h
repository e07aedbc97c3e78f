#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// The line protocol between the application and its index helper process: one
// compact JSON object per line each way, strictly alternating.

struct IndexHelperRequest {
    std::string op;  // "ocr" or "image"
    std::string path;

    bool operator==(const IndexHelperRequest&) const = default;
};

// Exactly one member is set in what the helper writes; the reader also accepts
// an object with none of them.
struct IndexHelperResponse {
    std::optional<std::string> text;
    std::optional<std::vector<float>> vector;
    std::optional<std::string> error;

    bool operator==(const IndexHelperResponse&) const = default;
};

// A reply line longer than this is refused: a vector is about 8 KB and the
// text of a dense screenshot a few tens of kilobytes.
inline constexpr std::size_t kMaxReplyLineBytes = 4 * 1024 * 1024;
// Requests carry one path.
inline constexpr std::size_t kMaxRequestLineBytes = 1024 * 1024;

// The variable of the helper's environment that holds the pid of the
// application that started it, so the helper can tell whether it outlived it.
inline constexpr const char* kParentPidVariable = "QUILLARK_HELPER_PARENT";

// What the helper writes when a reply can't be encoded.
inline constexpr std::string_view kEncodingFailureReply = R"({"error":"encoding"})";

// Encoders give compact JSON without the line feed, with "/" written as "\/"
// and text outside ASCII as UTF-8; floats read back to the same value. They
// throw EmbedError for text that is not valid UTF-8 and for numbers that are
// not finite.
std::string encodeRequest(const IndexHelperRequest& request);
std::string encodeResponse(const IndexHelperResponse& response);

// Decoders take one line without its line feed and accept any JSON object,
// ignoring unknown keys. They throw EmbedError for anything else: not JSON,
// not an object, a missing "op" or "path", a value of the wrong type, a number
// that is not a finite single-precision float.
IndexHelperRequest decodeRequest(std::string_view line);
IndexHelperResponse decodeResponse(std::string_view line);

}  // namespace quillark
