#pragma once

#include <QString>
#include <string_view>

#include "store/Clip.h"
#include "store/ClipKind.h"

namespace quillark::ui {

// How the windows name and draw each kind of clip.
class ClipKindText {
  public:
    // "Text", "Rich text", "Link", "Image", "File", "Color".
    static QString label(ClipKind kind);
    // The kind's symbol: "text.alignleft", "doc.richtext", "link", "photo", "doc", "paintpalette".
    static std::string_view symbolName(ClipKind kind);
    // A clip's title, or its kind's label when the title is empty.
    static QString displayTitle(ClipKind kind, const QString& title);
};

}  // namespace quillark::ui
