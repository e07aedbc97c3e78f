#include "store/FileURL.h"

namespace quillark {

FileURL::FileURL(std::string path) : path_(std::move(path)) {}

std::string FileURL::lastPathComponent() const {
    std::string_view path = path_;
    // Strips trailing slashes but keeps at least one character: "/a/b//" becomes "/a/b", giving
    // "b", and "///" becomes "/".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return "/";
    }
    const auto slash = path.rfind('/');
    // A path without any slash is returned whole, and an empty path gives an empty string.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileURL::absoluteString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path_) {
        // Letters, digits, "-", ".", "_", "~" and "/" pass through unchanged. Every other byte is
        // encoded on its own, so a space becomes "%20" and each byte of a multi-byte character
        // gets its own escape.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '/';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace quillark
