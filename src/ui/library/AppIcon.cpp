/*
 * Resolves an application identity to a small icon. The catalog's entry names an icon, taken from
 * the file if the name is an absolute path to an existing file, else from the desktop icon theme,
 * and redrawn at kSize. Any miss falls back to the generic app symbol with found false.
 */
#include "ui/library/AppIcon.h"

#include <QFileInfo>

#include "platform/ApplicationCatalog.h"
#include "ui/common/SymbolIcons.h"

namespace quillark::ui {

namespace {

QIcon iconNamed(const std::string& icon) {
    const QString name = QString::fromStdString(icon);
    if (name.isEmpty()) {
        return {};
    }
    // An absolute name is a file: a missing file gives a null icon rather than a lookup in the
    // theme.
    if (QFileInfo(name).isAbsolute()) {
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    }
    return QIcon::fromTheme(name);
}

}  // namespace

AppIcon::Result AppIcon::forApplication(const ApplicationCatalog* catalog,
                                        const std::string& bundleID) {
    if (catalog != nullptr) {
        if (const auto application = catalog->application(bundleID)) {
            QIcon icon = iconNamed(application->icon);
            if (!icon.isNull()) {
                // One fixed size whatever sizes the theme ships.
                QIcon sized;
                sized.addPixmap(icon.pixmap(kSize, kSize));
                return {sized, true};
            }
        }
    }
    return {SymbolIcons::icon("app"), false};
}

}  // namespace quillark::ui
