#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quillark {

// What a clip holds. Stored in `clips.kind` as its raw string, so the raw
// strings are a file format and never change.
enum class ClipKind { text, rtf, url, image, file, color };

// Every kind, in declaration order.
inline constexpr std::array<ClipKind, 6> allClipKinds = {
    ClipKind::text, ClipKind::rtf, ClipKind::url, ClipKind::image, ClipKind::file, ClipKind::color};

std::string_view rawValue(ClipKind kind);

// The kind whose raw string is exactly `raw` (case-sensitive); none for any other string.
std::optional<ClipKind> clipKindFromRawValue(std::string_view raw);

}  // namespace quillark

template <>
struct std::hash<quillark::ClipKind> {
    std::size_t operator()(quillark::ClipKind kind) const noexcept {
        return std::hash<std::string_view>{}(quillark::rawValue(kind));
    }
};
