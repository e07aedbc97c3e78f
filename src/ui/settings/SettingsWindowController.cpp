#include "ui/settings/SettingsWindowController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>

#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/SettingsView.h"

namespace quillark::ui {

SettingsWindowController::SettingsWindowController(AppModel& model, SettingsServices services)
    : model_(model), services_(std::move(services)) {}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show() {
    if (!view_) {
        view_ = std::make_unique<SettingsView>(model_, services_);
        view_->setWindowTitle(QObject::tr("Quillark Settings"));
        view_->setObjectName(QStringLiteral("settingsWindow"));
        view_->ensurePolished();
        view_->fitContent();
        centreOnPointerScreen(*view_);
    }
    // The window lives for the whole run; the login item may have changed
    // behind its back (onboarding, or the user's own autostart tools).
    view_->general()->refreshLaunchAtLogin();
    // The keyboard starts on the tabs: a shortcut field that kept the focus
    // would hold the global shortcuts off while the window is open.
    view_->tabBar()->setFocus(Qt::OtherFocusReason);
    // A minimized window stays iconic on show(); without a taskbar nothing else brings it back.
    if (view_->isMinimized()) {
        view_->showNormal();
    } else {
        view_->show();
    }
    view_->raise();
    view_->activateWindow();
}

void SettingsWindowController::centreOnPointerScreen(QWidget& window) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    window.setScreen(screen);
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QWidget* SettingsWindowController::window() const {
    return view_.get();
}

}  // namespace quillark::ui
