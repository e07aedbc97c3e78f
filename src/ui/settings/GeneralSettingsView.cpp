#include "ui/settings/GeneralSettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "store/ShortcutNames.h"
#include "ui/common/TextStyles.h"
#include "ui/settings/FormSection.h"
#include "ui/settings/LaunchAtLogin.h"
#include "ui/settings/ShortcutRecorder.h"

namespace quillark::ui {

GeneralSettingsView::GeneralSettingsView(ObservableSettings& settings, ShortcutRegistry& shortcuts,
                                         LoginItem& loginItem, AccessibilityTrust& trust,
                                         Logger log, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      loginItem_(loginItem),
      trust_(trust),
      log_(log),
      autoPasteOn_(new QLabel(tr("On"), this)),
      autoPasteOff_(new QLabel(tr("Off: the X server has no XTest extension"), this)) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new FormSection({}, this);
    const QString quickSearchTitle = tr("Smart Search");
    const QString pauseTitle = tr("Pause capture");
    auto* quickSearch = new ShortcutRecorder(shortcuts, std::string(shortcuts::quickSearch),
                                             quickSearchTitle, this);
    auto* pauseShortcut =
        new ShortcutRecorder(shortcuts, std::string(shortcuts::pauseCapture), pauseTitle, this);
    quickSearch->refuseChordOf(std::string(shortcuts::pauseCapture), pauseTitle);
    pauseShortcut->refuseChordOf(std::string(shortcuts::quickSearch), quickSearchTitle);
    // Made after the recorders: Tab visits controls in the order they were made.
    pause_ = new QCheckBox(tr("Pause capture"), this);
    launch_ = new QCheckBox(tr("Launch at login"), this);
    taskbar_ = new QComboBox(this);
    quickSearch->setObjectName(QStringLiteral("quickSearchRecorder"));
    pauseShortcut->setObjectName(QStringLiteral("pauseCaptureRecorder"));
    const auto shortcutRow = [form](const QString& text, ShortcutRecorder* recorder) {
        QLabel* label = form->addRow(text, recorder, Qt::AlignTop);
        label->setBuddy(recorder->field());
        recorder->levelWithField(label);
    };
    shortcutRow(tr("Smart Search:"), quickSearch);
    shortcutRow(tr("Pause capture:"), pauseShortcut);
    form->addRow(pause_);
    form->addRow(launch_);
    taskbar_->addItem(tr("Only while a window is open"), false);
    taskbar_->addItem(tr("Always"), true);
    taskbar_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(tr("Show in taskbar:"), taskbar_);

    auto* autoPaste = new QWidget(this);
    auto* autoPasteLayout = new QHBoxLayout(autoPaste);
    autoPasteLayout->setContentsMargins(0, 0, 0, 0);
    autoPasteLayout->addWidget(autoPasteOn_);
    autoPasteLayout->addWidget(autoPasteOff_);
    autoPasteLayout->addStretch();
    form->addRow(tr("Auto-paste:"), autoPaste);
    auto* note = new QLabel(
        tr("Auto-paste presses Ctrl+V for you through the X server's XTest extension; there is "
           "nothing to allow. Without it, choosing a clip copies it and you press Ctrl+V "
           "yourself."),
        this);
    TextStyles::apply(note, TextStyle::caption);
    TextStyles::setSecondary(note);
    note->setWordWrap(true);
    form->addRow(note);
    layout->addWidget(form);
    layout->addStretch();

    // `clicked` is the user's own change; `toggled` would also fire on the write-back.
    connect(launch_, &QCheckBox::clicked, this, &GeneralSettingsView::launchToggled);
    connect(pause_, &QCheckBox::clicked, this,
            [this](bool checked) { settings_.setIsPaused(checked); });
    connect(taskbar_, &QComboBox::activated, this,
            [this](int index) { settings_.setShowInDock(taskbar_->itemData(index).toBool()); });
    connect(&settings_, &ObservableSettings::isPausedChanged, this,
            &GeneralSettingsView::showSettings);
    connect(&settings_, &ObservableSettings::showInDockChanged, this,
            &GeneralSettingsView::showSettings);
    // No polling: access granted elsewhere shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    refreshTrust();
                }
            });
    showSettings();
    refreshTrust();
    refreshLaunchAtLogin();
}

void GeneralSettingsView::refreshTrust() {
    const bool trusted = trust_.isTrusted();
    autoPasteOn_->setVisible(trusted);
    autoPasteOff_->setVisible(!trusted);
}

void GeneralSettingsView::refreshLaunchAtLogin() {
    const QSignalBlocker quiet(launch_);
    launch_->setChecked(loginItem_.status() == LoginItem::Status::enabled);
}

void GeneralSettingsView::launchToggled(bool enabled) {
    // The toggle comes to rest on what the login item really is now.
    const bool result = setLaunchAtLogin(loginItem_, log_, enabled);
    const QSignalBlocker quiet(launch_);
    launch_->setChecked(result);
}

void GeneralSettingsView::showSettings() {
    const QSignalBlocker quietPause(pause_);
    pause_->setChecked(settings_.isPaused());
    const QSignalBlocker quietTaskbar(taskbar_);
    taskbar_->setCurrentIndex(settings_.showInDock() ? 1 : 0);
}

}  // namespace quillark::ui
