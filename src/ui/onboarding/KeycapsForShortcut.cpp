#include "ui/onboarding/KeycapsForShortcut.h"

#include <QKeySequence>
#include <array>

namespace quillark::ui {

QStringList keycapsForShortcut(const QString& displayText) {
    static const std::array<QString, 5> modifiers = {
        QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"),
        QStringLiteral("Meta"), QStringLiteral("Super")};
    QStringList caps;
    QStringView rest(displayText);
    for (bool found = true; found;) {
        found = false;
        for (const QString& name : modifiers) {
            // "Ctrl+" starts a modifier only when a key follows it.
            if (rest.size() > name.size() + 1 && rest.startsWith(name) &&
                rest[name.size()] == u'+') {
                caps.append(name == QStringLiteral("Meta") ? QStringLiteral("Super") : name);
                rest = rest.mid(name.size() + 1);
                found = true;
                break;
            }
        }
    }
    caps.append(rest.toString());
    return caps;
}

QString shortcutDisplayText(const QString& portableText) {
    return QKeySequence::fromString(portableText, QKeySequence::PortableText)
        .toString(QKeySequence::NativeText);
}

}  // namespace quillark::ui
