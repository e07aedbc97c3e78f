#include "app/TrayIcon.h"

#include <QCursor>
#include <QMenu>

namespace quillark {

TrayIcon::TrayIcon(QMenu& menu, MenuFactory dockMenu, Log& log)
    : menu_(menu), makeDockMenu_(std::move(dockMenu)), log_(log, LogCategory::app) {
    icon_.setIcon(applicationIcon());
    icon_.setToolTip("Quillark");
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

TrayIcon::~TrayIcon() = default;

QIcon TrayIcon::applicationIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QString(":/MenuBarIcon/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

bool TrayIcon::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        log_.error(
            "No system tray is available: Quillark runs without its tray icon; its global "
            "shortcuts still work");
        return false;
    }
    icon_.show();
    return true;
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
