#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "model/AppModel.h"
#include "platform/ActivationPolicy.h"
#include "platform/ApplicationCatalog.h"
#include "platform/ConfirmPrompt.h"
#include "platform/FileManager.h"
#include "platform/LoginItem.h"
#include "platform/ShortcutRegistry.h"
#include "platform/SingleInstance.h"
#include "platform/Updater.h"

class QMenu;
class QWidget;

namespace quillark {

namespace ui {
class LibraryWindowController;
class OnboardingController;
class QuickPanelController;
}  // namespace ui

class MenuBarMenu;
class MenuHoverPreview;

// The desktop services the delegate drives besides the model's platform.
struct ShellServices {
    ShortcutRegistry& shortcuts;
    LoginItem& loginItem;
    SingleInstance& singleInstance;
    ActivationPolicy& activationPolicy;
    ConfirmPrompt& confirm;
    // Makes the updater during launch.
    std::function<std::unique_ptr<Updater>()> makeUpdater;
    // Ends the application once `AppDelegate::terminate` has let go of what a
    // later launch needs; it must end even if some background work lingers.
    std::function<void()> quit;
    // Names the source applications in the library; none shows generic ones.
    const ApplicationCatalog* catalog = nullptr;
    // Reveals files for the library; none leaves "Show in File Manager" idle.
    FileManager* fileManager = nullptr;
    // Opens the settings window, for the library's Ctrl+,.
    std::function<void()> openSettings = nullptr;
};

// The application's delegate: owns the model and the windows that are not
// scenes (quick panel, library, onboarding), runs the launch sequence, keeps
// to one running instance, handles the two global hotkeys, keeps the
// activation policy in step with the titled windows on screen, supplies the
// taskbar menu (the tray icon's middle-click menu) and asks before clearing
// the history. GUI thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

  public:
    struct Options {
        AppModel::Options model;
        // Told the name of each launch step as it begins.
        std::function<void(std::string_view)> launchStep;
    };

    // The environment variable whose presence (any value) stops the launch.
    static constexpr const char* kTestConfigurationVariable = "XCTestConfigurationFilePath";

    AppDelegate(PlatformServices platform, ShellServices shell, Options options = {});
    ~AppDelegate() override;

    // The launch sequence; see the .cpp for its steps.
    void applicationDidFinishLaunching();
    // A reopen request: shows the library whatever `hasVisibleWindows` says; false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The taskbar menu, built anew on every call.
    std::unique_ptr<QMenu> makeDockMenu();
    void dockQuickSearch();
    void dockOpenLibrary();
    void dockTogglePause();

    AppModel& model() { return *model_; }
    ui::QuickPanelController& quickPanel();
    ui::LibraryWindowController& library();
    ui::OnboardingController* onboarding() const { return onboarding_.get(); }
    MenuHoverPreview* menuHoverPreview() const { return menuHoverPreview_.get(); }
    Updater* updater() const { return updater_.get(); }
    // The tray menu whose rows the hover preview maps to clips.
    void setMenuBarMenu(MenuBarMenu* menu);

    // Quitting ("Quit Quillark", or a later launch asked): lets go of the
    // global shortcuts and the instance socket, asks every background job to
    // stop, then ends the application, storing the copies already taken as
    // far as the history lets it.
    void terminate();
    // How many copies taken the quit could not store: the ending is then a
    // failure. Zero until then.
    std::size_t copiesNotSavedOnQuit() const { return copiesNotSavedOnQuit_; }
    void confirmClearHistory();
    void handleQuickSearchHotkey();
    void togglePause();
    // `excluded`: a window about to close, still counted as visible otherwise.
    void updateActivationPolicy(const QWidget* excluded = nullptr);
    void showOnboarding();
    void onboardingClosed();

    static bool isRunningUnitTests();
    // A titled window of ours: framed, a normal window or dialog, not a panel,
    // an alert or a file chooser.
    static bool countsForActivationPolicy(const QWidget& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void step(std::string_view name);
    void observeWindows();

    ShellServices shell_;
    Options options_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<ui::QuickPanelController> quickPanel_;
    std::unique_ptr<ui::LibraryWindowController> library_;
    std::unique_ptr<ui::OnboardingController> onboarding_;
    std::unique_ptr<MenuHoverPreview> menuHoverPreview_;
    std::unique_ptr<Updater> updater_;
    QPointer<MenuBarMenu> menuBarMenu_;
    bool observingWindows_ = false;
    std::size_t copiesNotSavedOnQuit_ = 0;
};

}  // namespace quillark
