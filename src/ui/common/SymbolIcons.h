#pragma once

#include <QIcon>
#include <QString>
#include <string_view>

class QAbstractButton;
class QAction;
class QLabel;
class QObject;

namespace quillark::ui {

// The symbols the windows ask for by name (the short dotted names the views
// pass in, e.g. "pin.fill", listed in kSymbols of SymbolIcons.cpp),
// drawn with the desktop's icon theme, else with an icon that ships with Qt.
// The symbol's name is kept on the widget or action as the property
// "symbolName", so what a view shows can be checked without looking at pixels.
class SymbolIcons {
  public:
    static constexpr const char* kProperty = "symbolName";

    // The freedesktop icon names tried for a symbol, best first; empty for an
    // unknown symbol.
    static QStringList themeNames(std::string_view symbol);
    // The icon of a symbol; never null (an unknown symbol gets a generic icon).
    static QIcon icon(std::string_view symbol);

    // Shows `symbol` at `size` logical pixels in a label.
    static void apply(QLabel* label, std::string_view symbol, int size);
    static void apply(QAbstractButton* button, std::string_view symbol);
    static void apply(QAction* action, std::string_view symbol);

    // The symbol an object shows, or the empty string.
    static QString symbolOf(const QObject* object);

    // Uses a theme that is installed when the platform names none (a bare X
    // session or the offscreen platform).
    static void ensureTheme();
};

}  // namespace quillark::ui
