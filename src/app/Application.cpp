#include "app/Application.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "app/AppDelegate.h"
#include "app/ExitDeadline.h"
#include "app/ExitHook.h"
#include "app/MenuBarMenu.h"
#include "app/TerminationSignals.h"
#include "app/TrayIcon.h"
#include "model/ObservableSettings.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/shell/DBusFileManager.h"
#include "platform/linux/shell/DesktopEntryIndex.h"
#include "platform/linux/shell/LocalSocketSingleInstance.h"
#include "platform/linux/shell/MessageBoxConfirmPrompt.h"
#include "platform/linux/shell/PackageManagerUpdater.h"
#include "platform/linux/shell/TaskbarActivationPolicy.h"
#include "platform/linux/shell/X11KeyLevels.h"
#include "platform/linux/shell/X11KeySymbols.h"
#include "platform/linux/shell/XcbApplicationCatalog.h"
#include "platform/linux/shell/XcbShortcutRegistry.h"
#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "store/AppDatabase.h"
#include "store/ShortcutNames.h"
#include "ui/library/LibraryWindowController.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/settings/FileDialogApplicationChooser.h"
#include "ui/settings/SettingsWindowController.h"

namespace quillark {
namespace {

QNativeInterface::QX11Application* x11() {
    return qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The desktop entry installed with the program; also this program's own identity.
constexpr std::string_view kDesktopID = "com.orvek.Quillark";

// How long a quitting application may take before it simply ends.
constexpr std::chrono::milliseconds kQuitBound{2000};

std::map<std::string, std::optional<std::string>> shortcutNames() {
    return {{std::string(shortcuts::quickSearch), std::string(shortcuts::quickSearchDefault)},
            {std::string(shortcuts::pauseCapture), std::nullopt}};
}

// The tray menu's view of the keyboard layout, in Qt's key codes; a keysym
// outside Latin-1 counts as no key.
MenuBarMenu::KeyLevels keyLevelsOf(xcb_connection_t* connection) {
    return [levels = X11KeyLevels(connection)](const QKeyEvent& key) {
        std::vector<int> keys;
        for (const std::uint32_t keysym :
             levels.keysyms(key.nativeScanCode(), key.nativeModifiers())) {
            keys.push_back(qtKeyForX11Keysym(keysym).value_or(0));
        }
        return keys;
    };
}

}  // namespace

Application::Application() : platform_(std::make_unique<LinuxPlatform>()) {
    const PlatformServices services = platform_->services();
    auto* x = x11();
    shortcuts_ = std::make_unique<XcbShortcutRegistry>(
        x ? x->connection() : nullptr, x ? x->display() : nullptr, services.defaults,
        shortcutNames(), services.main, services.log, XcbShortcutRegistry::Timing{});
    singleInstance_ = std::make_unique<LocalSocketSingleInstance>(services.log);
    activationPolicy_ = std::make_unique<TaskbarActivationPolicy>(x ? x->connection() : nullptr);
    confirm_ = std::make_unique<MessageBoxConfirmPrompt>();
    if (x != nullptr) {
        catalog_ = std::make_unique<XcbApplicationCatalog>(
            x->connection(), DesktopEntryIndex(DesktopEntryIndex::standardDirectories()),
            std::string(kDesktopID), services.processID);
    }
    loginItem_ = std::make_unique<XdgAutostartLoginItem>(
        XdgAutostartLoginItem::standardDirectory(), std::string(kDesktopID), "Quillark",
        std::filesystem::read_symlink("/proc/self/exe"));
    // The previous instance lets go of its keys when asked to quit; until its
    // process is gone they may still be its own.
    shortcuts_->retryWhile([this] { return singleInstance_->othersRunning(); });
    chooser_ = std::make_unique<ui::FileDialogApplicationChooser>();
    fileManager_ = std::make_unique<DBusFileManager>();
    ShellServices shell{
        *shortcuts_,
        *loginItem_,
        *singleInstance_,
        *activationPolicy_,
        *confirm_,
        [] {
            return std::make_unique<PackageManagerUpdater>(
                [](const std::string& title, const std::string& text) {
                    QMessageBox::information(nullptr, QString::fromStdString(title),
                                             QString::fromStdString(text));
                });
        },
        [this] {
            startExitDeadline(kQuitBound, delegate_->model().capturesNotSaved());
            QCoreApplication::quit();
        },
        catalog_.get(),
        fileManager_.get(),
        [this] { openSettings(); },
    };
    delegate_ = std::make_unique<AppDelegate>(services, std::move(shell));
    termination_ = std::make_unique<TerminationSignals>([this](int signal) {
        const Logger log(platform_->services().log, LogCategory::app);
        log.info("Asked to end by signal %ld: quitting", {static_cast<std::int64_t>(signal)});
        delegate_->terminate();
    });
    exitHook_ = std::make_unique<ExitHook>(
        [this] { endWithoutQuitting(); },
        [] {
            const auto* x = x11();
            return x != nullptr && xcb_connection_has_error(x->connection()) != 0;
        });
}

Application::~Application() = default;

int Application::exitStatus(int status) const {
    // As when the bound on ending cuts the quit short: whoever started the
    // program (a session manager, a script) learns that copies were lost.
    return status == 0 && delegate_->copiesNotSavedOnQuit() > 0 ? 1 : status;
}

void Application::endWithoutQuitting() {
    const Logger log(platform_->services().log, LogCategory::app);
    const auto* x = x11();
    if (x != nullptr && xcb_connection_has_error(x->connection()) != 0) {
        log.error(
            "The connection to the X server broke: storing the copies already taken, "
            "then ending");
    } else {
        log.error("Ending without quitting: storing the copies already taken first");
    }
    startExitDeadline(kQuitBound, delegate_->model().capturesNotSaved());
    delegate_->model().finishCapturesNow();
    // What exit() would do next, destroying static objects while the
    // application's threads still run, can only go wrong; everything stored
    // is committed, and the settings are written through.
    std::fflush(stderr);
    ::_exit(1);
}

// Capture is live once the delegate's launch returns. What the user sees of
// the application besides follows in the next turns of the event loop, one
// part a turn, so that a copy made meanwhile is taken in between: loading the
// icons (with Qt's image plugins), the tray menu (with the font database),
// and the tray icon.
void Application::launch() {
    delegate_->applicationDidFinishLaunching();
    shellSteps_ = {
        // Every titled window, the welcome step and the About tab show this
        // icon; a window already open takes it up when it is set.
        [] { QApplication::setWindowIcon(TrayIcon::applicationIcon()); },
        [this] { buildMenu(); },
        [this] {
            AppDelegate& d = *delegate_;
            tray_ = std::make_unique<TrayIcon>(
                menu_->menu(), [&d] { return d.makeDockMenu(); }, platform_->services().log);
            ObservableSettings& settings = d.model().settings();
            tray_->setPaused(settings.isPaused());
            QObject::connect(&settings, &ObservableSettings::isPausedChanged, tray_.get(),
                             [this, &settings] { tray_->setPaused(settings.isPaused()); });
            if (!AppDelegate::isRunningUnitTests()) {
                tray_->show();
            }
        },
    };
    buildShellLater();
}

void Application::buildShellLater() {
    if (shellSteps_.empty()) {
        return;
    }
    // The delegate as context: nothing runs once the application is going.
    QTimer::singleShot(0, delegate_.get(), [this] {
        const auto step = std::move(shellSteps_.front());
        shellSteps_.pop_front();
        step();
        buildShellLater();
    });
}

void Application::buildMenu() {
    AppDelegate& d = *delegate_;
    auto* x = x11();
    MenuCommands commands{
        [&d] { d.quickPanel().show(); },
        [&d] { d.library().show(); },
        [this] { openSettings(); },
        [&d] { d.confirmClearHistory(); },
        [&d] {
            if (Updater* updater = d.updater()) {
                updater->checkForUpdates();
            }
        },
        [] {
            QDesktopServices::openUrl(
                QUrl(QString::fromStdString(AppModel::pasteboardPrivacyURL())));
        },
        [&d] { d.terminate(); },
    };
    menu_ = std::make_unique<MenuBarMenu>(d.model(), *shortcuts_, std::move(commands),
                                          MenuBarMenu::ModifierSource(), menuFontMeasure(),
                                          keyLevelsOf(x ? x->connection() : nullptr));
    d.setMenuBarMenu(menu_.get());
}

void Application::openSettings() {
    if (!settings_) {
        if (!catalog_) {
            // Only without an X11 connection, where no window can show anyway.
            return;
        }
        settings_ = std::make_unique<ui::SettingsWindowController>(
            delegate_->model(),
            ui::SettingsServices{*shortcuts_, *loginItem_, *catalog_, *chooser_, *fileManager_,
                                 [] { return AppDatabase::defaultDirectory(); }});
    }
    settings_->show();
}

}  // namespace quillark
