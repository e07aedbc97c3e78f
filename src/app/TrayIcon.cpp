#include "app/TrayIcon.h"

#include <QCursor>
#include <QMenu>

// The icons are compiled into this library; nothing else refers to them, so
// without this call the linker would leave them out of the executable.
static void registerShellResources() {
    Q_INIT_RESOURCE(resources);
}

namespace quillark {

TrayIcon::TrayIcon(QMenu& menu, MenuFactory dockMenu, Log& log)
    : menu_(menu), makeDockMenu_(std::move(dockMenu)), log_(log, LogCategory::app) {
    icon_.setIcon(applicationIcon());
    icon_.setToolTip("Quillark");
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

TrayIcon::~TrayIcon() = default;

QIcon TrayIcon::applicationIcon() {
    registerShellResources();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QString(":/MenuBarIcon/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

bool TrayIcon::show() {
    // Shown even without a tray: Qt then watches for one and embeds the icon
    // as soon as a tray starts (often a moment after a login's autostart).
    icon_.show();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        return true;
    }
    if (!reportedMissingTray_) {
        reportedMissingTray_ = true;
        log_.error(
            "No system tray is available yet: the tray icon appears once one starts; the "
            "global shortcuts work meanwhile");
    }
    return false;
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::Context:
        case QSystemTrayIcon::DoubleClick:
            menu_.popup(QCursor::pos());
            break;
        case QSystemTrayIcon::MiddleClick:
            if (makeDockMenu_) {
                dockMenu_ = makeDockMenu_();
                dockMenu_->popup(QCursor::pos());
            }
            break;
        default:
            break;
    }
}

}  // namespace quillark
