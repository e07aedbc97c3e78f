#include "semantic/PartWriter.h"

#include <algorithm>
#include <string>

#include "semantic/EmbedError.h"

namespace quillark {

std::uint64_t PartWriter::run(HttpClient& session, const HttpRequest& request,
                              std::stop_token stop) {
    try {
        session.get(request, *this, std::move(stop));
    } catch (...) {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        throw;
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return offset_;
}

bool PartWriter::receiveResponse(int status) {
    if (status == 200) {
        // The server sent the whole file, not the range asked for: start over.
        try {
            handle_.truncate(0);
            handle_.seekTo(0);
        } catch (...) {
            failure_ = std::current_exception();
            return false;
        }
        offset_ = 0;
        return true;
    }
    if (status == 206) {
        return true;
    }
    failure_ = std::make_exception_ptr(
        EmbedError("Model download failed (HTTP " + std::to_string(status) + ")"));
    return false;
}

bool PartWriter::receiveData(const char* data, std::size_t size) {
    const auto expected = static_cast<std::uint64_t>(std::max<std::int64_t>(total_, 0));
    if (offset_ + size > expected) {
        // More bytes than the file has: this cannot verify, so stop taking them
        // rather than filling the disk. The caller sees the overlong count and
        // fails the verification.
        offset_ += size;
        return false;
    }
    try {
        handle_.writeAll(data, size);
    } catch (...) {
        failure_ = std::current_exception();
        return false;
    }
    offset_ += size;
    const auto percent =
        static_cast<std::int64_t>(offset_ * 100 / std::max<std::uint64_t>(expected, 1));
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        if (progress_) {
            progress_(static_cast<double>(offset_) / static_cast<double>(total_));
        }
    }
    return true;
}

}  // namespace quillark
