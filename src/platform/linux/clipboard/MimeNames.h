#pragma once

#include <string>
#include <string_view>

namespace quillark::mime {

// The MIME formats X11 programs exchange on the clipboard.
inline constexpr std::string_view uriList = "text/uri-list";
inline constexpr std::string_view copiedFiles = "x-special/gnome-copied-files";
inline constexpr std::string_view mozUrl = "text/x-moz-url";
inline constexpr std::string_view textUtf8 = "text/plain;charset=utf-8";
inline constexpr std::string_view text = "text/plain";
inline constexpr std::string_view rtf = "text/rtf";
inline constexpr std::string_view appRtf = "application/rtf";
inline constexpr std::string_view html = "text/html";
inline constexpr std::string_view png = "image/png";
inline constexpr std::string_view tiff = "image/tiff";

// Whether a URI names a file (its scheme compared without case).
inline bool isFileUri(std::string_view uri) {
    if (uri.size() < 5 || uri[4] != ':') {
        return false;
    }
    constexpr std::string_view file = "file";
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != file[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace quillark::mime
