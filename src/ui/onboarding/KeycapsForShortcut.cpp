/*
 * Passes the key sequence to shortcutKeyNames and turns each returned name, in order, into one
 * cap.
 */
#include "ui/onboarding/KeycapsForShortcut.h"

#include "platform/KeyNames.h"

namespace quillark::ui {

QStringList keycapsForShortcut(const QString& keySequence) {
    QStringList caps;
    for (const std::string& name : shortcutKeyNames(keySequence.toStdString())) {
        caps.append(QString::fromStdString(name));
    }
    return caps;
}

}  // namespace quillark::ui
