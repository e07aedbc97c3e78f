#pragma once

#include <QString>
#include <QStringList>

namespace quillark::ui {

// The key caps of a shortcut's display text ("Ctrl+Alt+V"): each modifier of
// the leading run of modifier names is a cap of its own ("Meta" reads
// "Super"), and the rest, whatever it holds (even nothing), is the last cap.
QStringList keycapsForShortcut(const QString& displayText);

// How a shortcut in key-sequence notation reads on the desktop.
QString shortcutDisplayText(const QString& portableText);

}  // namespace quillark::ui
