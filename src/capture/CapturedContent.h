#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/ClipKind.h"
#include "store/FileURL.h"

namespace quillark {

// What the extractor read from the pasteboard for one change, not yet stored.
// Built only through the makers (images are filled in by the extractor with
// makeImage), which compute the content hash and byte size at once so that
// two copies of the same content always carry the same hash.
struct CapturedContent {
    ClipKind kind = ClipKind::text;
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> rtfData;
    std::optional<std::vector<std::uint8_t>> htmlData;
    std::optional<std::string> url;
    std::optional<std::vector<std::uint8_t>> imageData;
    std::string contentHash;
    std::int64_t byteSize = 0;

    static CapturedContent makeText(std::string text);
    // `text` is the plain form of the same copy; only it is hashed, so rich
    // and plain copies of the same words are one clip.
    static CapturedContent makeRTF(std::string text, std::vector<std::uint8_t> rtfData);
    // Rich text offered as HTML and not as RTF; the same kind, hash and size
    // rule as RTF.
    static CapturedContent makeHTML(std::string text, std::vector<std::uint8_t> htmlData);
    // `absoluteURL` as the URL parser rendered it (ClipExtractor::detectURL).
    static CapturedContent makeURL(std::string absoluteURL);
    // A non-empty list of file URLs, in pasteboard order.
    static CapturedContent makeFiles(const std::vector<FileURL>& fileURLs);
    static CapturedContent makeImage(std::vector<std::uint8_t> bytes);

    // Lowercase hex SHA-256 of the tag's UTF-8 bytes directly followed by `bytes`.
    static std::string hashData(std::string_view tag, std::string_view bytes);
    static std::string hashText(std::string_view tag, std::string_view text) {
        return hashData(tag, text);
    }

    bool operator==(const CapturedContent&) const = default;
};

// The application in front when a change was seen; either field may be absent.
struct ClipSource {
    std::optional<std::string> bundleID;
    std::optional<std::string> appName;
    bool operator==(const ClipSource&) const = default;
};

}  // namespace quillark
