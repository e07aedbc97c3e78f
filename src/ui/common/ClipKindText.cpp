/*
 * Maps each clip kind to the label the windows show and the symbol name drawn for it, and picks a
 * clip's own title or, when that is empty, its kind's label.
 */
#include "ui/common/ClipKindText.h"

namespace quillark::ui {

QString ClipKindText::label(ClipKind kind) {
    switch (kind) {
        case ClipKind::text:
            return QStringLiteral("Text");
        case ClipKind::rtf:
            return QStringLiteral("Rich text");
        case ClipKind::url:
            return QStringLiteral("Link");
        case ClipKind::image:
            return QStringLiteral("Image");
        case ClipKind::file:
            return QStringLiteral("File");
        case ClipKind::color:
            return QStringLiteral("Color");
    }
    // Reached for a value no case lists: the label is then empty, while symbolName falls back to
    // the plain document symbol.
    return {};
}

std::string_view ClipKindText::symbolName(ClipKind kind) {
    switch (kind) {
        case ClipKind::text:
            return "text.alignleft";
        case ClipKind::rtf:
            return "doc.richtext";
        case ClipKind::url:
            return "link";
        case ClipKind::image:
            return "photo";
        case ClipKind::file:
            return "doc";
        case ClipKind::color:
            return "paintpalette";
    }
    return "doc";
}

QString ClipKindText::displayTitle(ClipKind kind, const QString& title) {
    return title.isEmpty() ? label(kind) : title;
}

}  // namespace quillark::ui
