#pragma once

#include <deque>
#include <functional>
#include <memory>

class QMenu;

namespace quillark::ui {
class FileDialogApplicationChooser;
class SettingsWindowController;
}  // namespace quillark::ui

namespace quillark {

class AppDelegate;
class DBusFileManager;
class ExitHook;
class LinuxPlatform;
class LocalSocketSingleInstance;
class MenuBarMenu;
class MessageBoxConfirmPrompt;
class TaskbarActivationPolicy;
class TerminationSignals;
class TrayIcon;
class XcbApplicationCatalog;
class XdgAutostartLoginItem;
class XcbShortcutRegistry;

// The application role, wired from the Linux services: the delegate with its
// model and windows, and the two scenes, the tray icon with its menu and the
// settings window. Create it after the QApplication; `launch` runs the
// delegate's launch sequence, which starts capture, and then builds the tray
// menu and shows the tray icon in the next turns of the event loop.
class Application {
  public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void launch();
    // The status the process ends with once the event loop returned
    // `status`: a failure when quitting left copies not saved.
    int exitStatus(int status) const;

    AppDelegate& delegate() { return *delegate_; }
    // Whether the tray menu and the tray icon are there: a few turns of the
    // event loop after `launch`. `menu` and `tray` only then.
    bool shellBuilt() const { return tray_ != nullptr; }
    MenuBarMenu& menu() { return *menu_; }
    TrayIcon& tray() { return *tray_; }

  private:
    void buildShellLater();
    void buildMenu();
    void openSettings();
    // The process must end without quitting (the X server went away):
    // stores the copies already taken, then ends it.
    void endWithoutQuitting();

    std::unique_ptr<LinuxPlatform> platform_;
    std::unique_ptr<XcbShortcutRegistry> shortcuts_;
    std::unique_ptr<LocalSocketSingleInstance> singleInstance_;
    std::unique_ptr<TaskbarActivationPolicy> activationPolicy_;
    std::unique_ptr<MessageBoxConfirmPrompt> confirm_;
    std::unique_ptr<XcbApplicationCatalog> catalog_;
    std::unique_ptr<XdgAutostartLoginItem> loginItem_;
    std::unique_ptr<ui::FileDialogApplicationChooser> chooser_;
    std::unique_ptr<DBusFileManager> fileManager_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MenuBarMenu> menu_;
    std::unique_ptr<TrayIcon> tray_;
    // What `launch` leaves for later turns, in order.
    std::deque<std::function<void()>> shellSteps_;
    // Made on the first "Settings…", then kept so the window is reused.
    std::unique_ptr<ui::SettingsWindowController> settings_;
    // A signal to end quits as the tray menu's Quit does.
    std::unique_ptr<TerminationSignals> termination_;
    // Last, so that it goes first: once the application is being destroyed
    // there is nothing left for it to do.
    std::unique_ptr<ExitHook> exitHook_;
};

}  // namespace quillark
