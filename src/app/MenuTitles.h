#pragma once

#include <QFont>
#include <QString>
#include <functional>

namespace quillark {

// The width of a text in the menu's font, in logical pixels.
using TextMeasure = std::function<double(const QString&)>;

// The standard menu font's measure.
TextMeasure menuFontMeasure();

// `title` when it fits in `maxWidth`; otherwise its longest leading part of
// whole user-perceived characters that fits with "…" after it, then "…"
// (only "…" when nothing fits). Spaces before the cut stay.
QString truncatedMenuTitle(const QString& title, double maxWidth,
                           const TextMeasure& measure = menuFontMeasure());

// The text of a menu item that shows `title` as written: Qt reads "&" as a
// mnemonic and a tab as the start of the shortcut column.
QString menuItemText(const QString& title);

// Whether `font`, or a font Qt falls back on, has a glyph for every character
// of `text`: a desktop without a colour emoji font draws an emoji as an empty box.
bool fontsDraw(const QFont& font, const QString& text);

}  // namespace quillark
