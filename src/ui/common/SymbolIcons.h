#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <string_view>
#include <vector>

class QAbstractButton;
class QColor;
class QAction;
class QLabel;
class QObject;

namespace quillark::ui {

// The symbols the windows ask for by name (the short dotted names the views
// pass in, e.g. "pin.fill", listed in kSymbols of SymbolIcons.cpp), drawn
// with the desktop's icon theme, else with the installed Adwaita theme, else
// with the icon we ship for the symbol.
// The symbol's name is kept on the widget or action as the property
// "symbolName", so what a view shows can be checked without looking at pixels.
class SymbolIcons {
  public:
    static constexpr const char* kProperty = "symbolName";

    // The freedesktop icon names tried for a symbol, best first; empty for an
    // unknown symbol.
    static QStringList themeNames(std::string_view symbol);
    // The icon of a symbol; never null (an unknown symbol gets a placeholder).
    static QIcon icon(std::string_view symbol);
    // The icon we ship for a symbol, whatever the themes hold; null for an
    // unknown symbol.
    static QIcon shipped(std::string_view symbol);
    // A one-colour symbol at `size` logical pixels for a screen of `ratio`
    // device pixels a pixel, drawn in `ink` (the colour of the text around it,
    // so it reads on a dark palette as on a light one). It is our own drawing:
    // a theme's icon of the same meaning is often a full-colour picture (a
    // pale paper page) that no tint makes readable. A symbol with colours of
    // its own (the green check, the amber warning, the red remove) comes as
    // `icon` draws it.
    static QPixmap tinted(std::string_view symbol, int size, qreal ratio, const QColor& ink);
    // Every symbol the table knows.
    static std::vector<std::string_view> symbols();

    // Shows `symbol` at `size` logical pixels in a label.
    static void apply(QLabel* label, std::string_view symbol, int size);
    static void apply(QAbstractButton* button, std::string_view symbol);
    static void apply(QAction* action, std::string_view symbol);

    // The symbol an object shows, or the empty string.
    static QString symbolOf(const QObject* object);

    // Once per run: looks for themes where freedesktop puts them, falls back
    // on Adwaita for names the desktop's theme lacks, and uses it outright
    // when the platform names no theme (a bare X session, offscreen).
    static void ensureTheme();
};

}  // namespace quillark::ui
