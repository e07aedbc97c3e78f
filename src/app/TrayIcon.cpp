#include "app/TrayIcon.h"

#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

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

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString iconFile(int size) {
    return QString(":/MenuBarIcon/%1.png").arg(size);
}

// The icon in grey at half strength, and two bars in a dark disc over its
// lower right quarter: paused at a glance, even at 16 pixels.
QPixmap pausedPixmap(int size) {
    QImage image = QImage(iconFile(size)).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal disc = size * 0.6;
    const QRectF badge(size - disc, size - disc, disc, disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(badge);
    painter.setBrush(Qt::white);
    const qreal bar = disc * 0.16;
    const qreal height = disc * 0.5;
    const qreal top = badge.center().y() - height / 2;
    painter.drawRect(QRectF(badge.center().x() - bar * 1.5, top, bar, height));
    painter.drawRect(QRectF(badge.center().x() + bar * 0.5, top, bar, height));
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon TrayIcon::applicationIcon() {
    registerShellResources();
    QIcon icon;
    for (const int size : kSizes) {
        icon.addFile(iconFile(size), QSize(size, size));
    }
    return icon;
}

QIcon TrayIcon::pausedIcon() {
    registerShellResources();
    QIcon icon;
    for (const int size : kSizes) {
        icon.addPixmap(pausedPixmap(size));
    }
    return icon;
}

void TrayIcon::setPaused(bool paused) {
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    icon_.setIcon(paused ? pausedIcon() : applicationIcon());
    icon_.setToolTip(paused ? tr("Quillark: capture paused") : QStringLiteral("Quillark"));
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
