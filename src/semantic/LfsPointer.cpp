#include "semantic/LfsPointer.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/HttpError.h"
#include "semantic/EmbedError.h"

namespace quillark {

namespace {

// Git LFS keeps pointer files below this size; a longer answer is the file
// itself or something else, never a pointer.
constexpr std::size_t kMaxPointerSize = 1024;

constexpr std::string_view kVersionPrefix = "version https://git-lfs.github.com/spec/";
constexpr std::string_view kOidPrefix = "oid sha256:";
constexpr std::string_view kSizePrefix = "size ";

bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::int64_t> parseSize(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Collects the body of the pointer's answer, refusing anything too long to be one.
class PointerReceiver : public HttpReceiver {
  public:
    bool receiveResponse(int status) override {
        status_ = status;
        return status == 200;
    }
    bool receiveData(const char* data, std::size_t size) override {
        if (body_.size() + size > kMaxPointerSize) {
            tooLong_ = true;
            return false;
        }
        body_.append(data, size);
        return true;
    }

    int status() const { return status_; }
    bool tooLong() const { return tooLong_; }
    const std::string& body() const { return body_; }

  private:
    int status_ = 0;
    bool tooLong_ = false;
    std::string body_;
};

}  // namespace

std::optional<LfsPointer> LfsPointer::parse(std::string_view text) {
    std::optional<std::string_view> version;
    std::optional<std::string_view> oid;
    std::optional<std::string_view> size;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) {
            continue;
        }
        auto take = [&](std::string_view prefix, std::optional<std::string_view>& into) {
            if (!line.starts_with(prefix)) {
                return false;
            }
            if (!into) {
                into = line.substr(prefix.size());
            } else {
                into = std::string_view();  // a repeated key makes the pointer ambiguous
            }
            return true;
        };
        if (!take(kVersionPrefix, version) && !take(kOidPrefix, oid) && !take(kSizePrefix, size) &&
            !line.starts_with("ext-")) {
            return std::nullopt;
        }
    }
    if (!version || version->empty() || !oid || !isLowerHexDigest(*oid) || !size) {
        return std::nullopt;
    }
    const auto bytes = parseSize(*size);
    if (!bytes) {
        return std::nullopt;
    }
    return LfsPointer{std::string(*oid), *bytes};
}

LfsPointer LfsPointer::fetch(HttpClient& session, const std::string& url,
                             const std::string& fileName, std::chrono::milliseconds idleTimeout,
                             std::stop_token stop) {
    const std::string cannotVerify = fileName + " can't be verified: ";
    HttpRequest request;
    request.url = url;
    request.idleTimeout = idleTimeout;
    PointerReceiver receiver;
    try {
        session.get(request, receiver, std::move(stop));
    } catch (const HttpError& error) {
        if (error.kind() == HttpError::Kind::cancelled) {
            throw;
        }
        throw EmbedError(kNoNetwork);
    }
    if (receiver.status() != 200) {
        throw EmbedError(cannotVerify + "the model host has no record of it (HTTP " +
                         std::to_string(receiver.status()) + ")");
    }
    std::optional<LfsPointer> pointer;
    if (!receiver.tooLong()) {
        pointer = parse(receiver.body());
    }
    if (!pointer) {
        throw EmbedError(cannotVerify + "the model host's record of it is malformed");
    }
    return *pointer;
}

}  // namespace quillark
