#include "ui/settings/SettingsWindowController.h"

#include <QTabBar>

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
        // The keyboard starts on the tabs: a shortcut field that took the
        // focus would hold the global shortcuts off while the window is open.
        view_->tabBar()->setFocus();
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

QWidget* SettingsWindowController::window() const {
    return view_.get();
}

}  // namespace quillark::ui
