#pragma once

#include <QWidget>

#include "model/ObservableSettings.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Log.h"
#include "platform/LoginItem.h"
#include "platform/ShortcutRegistry.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace quillark::ui {

class ShortcutRecorder;

// The General tab: the two global shortcuts, the capture pause, launch at
// login, when Quillark shows in the taskbar, and whether auto-paste works
// (it needs the X server's XTest extension; there is nothing to allow).
class GeneralSettingsView : public QWidget {
    Q_OBJECT

  public:
    GeneralSettingsView(ObservableSettings& settings, ShortcutRegistry& shortcuts,
                        LoginItem& loginItem, AccessibilityTrust& trust, Logger log,
                        QWidget* parent = nullptr);

    // Reads the trust again (done each time the application becomes active).
    void refreshTrust();
    // Reads the login item again: it may change while the window is closed.
    void refreshLaunchAtLogin();

    QCheckBox* pauseCapture() const { return pause_; }
    QCheckBox* launchAtLogin() const { return launch_; }
    QComboBox* showInTaskbar() const { return taskbar_; }
    QLabel* autoPasteOn() const { return autoPasteOn_; }
    QLabel* autoPasteOff() const { return autoPasteOff_; }

  private:
    void launchToggled(bool enabled);
    void showSettings();

    ObservableSettings& settings_;
    LoginItem& loginItem_;
    AccessibilityTrust& trust_;
    Logger log_;
    QCheckBox* pause_ = nullptr;
    QCheckBox* launch_ = nullptr;
    QComboBox* taskbar_ = nullptr;
    QLabel* autoPasteOn_;
    QLabel* autoPasteOff_;
};

}  // namespace quillark::ui
