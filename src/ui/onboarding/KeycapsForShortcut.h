#pragma once

#include <QString>
#include <QStringList>

namespace quillark::ui {

// The key caps of a shortcut in key-sequence notation ("Meta+Ctrl+V" gives
// "Ctrl", "Super", "V"): one cap per key name of the desktop, at least one.
QStringList keycapsForShortcut(const QString& keySequence);

}  // namespace quillark::ui
