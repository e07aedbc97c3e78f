/*
 * Maps each ClipKind to its stored raw string and back. The reverse lookup tries every kind in
 * allClipKinds through rawValue, so both directions rest on the one switch.
 */
#include "store/ClipKind.h"

namespace quillark {

std::string_view rawValue(ClipKind kind) {
    switch (kind) {
        case ClipKind::text:
            return "text";
        case ClipKind::rtf:
            return "rtf";
        case ClipKind::url:
            return "url";
        case ClipKind::image:
            return "image";
        case ClipKind::file:
            return "file";
        case ClipKind::color:
            return "color";
    }
    // Reached only for a value that matches no enumerator; it falls back to "text".
    return "text";
}

std::optional<ClipKind> clipKindFromRawValue(std::string_view raw) {
    for (ClipKind kind : allClipKinds) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace quillark
