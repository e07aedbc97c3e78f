#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"

namespace quillark {

// The model host's own record of a large file at a fixed revision: the Git LFS
// pointer that stands in the repository in place of the file, naming the
// file's SHA-256 and size. A build that was not given the digests takes them
// from here before downloading.
struct LfsPointer {
    // 64 lowercase hexadecimal digits.
    std::string sha256;
    std::int64_t size = 0;

    // Reads a pointer text ("version https://git-lfs.github.com/spec/v1",
    // "oid sha256:<hex>", "size <n>", one per line). Anything else, a digest
    // of the wrong form included, gives no pointer.
    static std::optional<LfsPointer> parse(std::string_view text);

    // What the user reads when the host can't be reached at all, offline as a
    // rule: short enough for the one-line model status.
    static constexpr const char* kNoNetwork = "No network to fetch the model";

    // Fetches and reads the pointer at `url`. Throws EmbedError: `kNoNetwork`
    // when the host does not answer; naming `fileName` when it has no such
    // record or sends something that is not a pointer. A cancellation through
    // `stop` is thrown as the client's HttpError.
    static LfsPointer fetch(HttpClient& session, const std::string& url,
                            const std::string& fileName, std::chrono::milliseconds idleTimeout,
                            std::stop_token stop);
};

}  // namespace quillark
