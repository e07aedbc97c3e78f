#include "app/AppDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>
#include <cstdlib>

#include "app/MenuBarMenu.h"
#include "app/MenuHoverPreview.h"
#include "ui/common/PreviewWarmUp.h"
#include "ui/library/LibraryWindowController.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"

namespace quillark {

AppDelegate::AppDelegate(PlatformServices platform, ShellServices shell, Options options)
    : shell_(std::move(shell)),
      options_(std::move(options)),
      model_(std::make_unique<AppModel>(platform, options_.model)) {}

AppDelegate::~AppDelegate() {
    if (observingWindows_ && qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool AppDelegate::isRunningUnitTests() {
    return std::getenv(kTestConfigurationVariable) != nullptr;
}

void AppDelegate::step(std::string_view name) {
    if (options_.launchStep) {
        options_.launchStep(name);
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    if (isRunningUnitTests()) {
        return;
    }
    step("singleInstance");
    const bool replacedRunning = shell_.singleInstance.terminateOthers();
    QPointer<AppDelegate> weak(this);
    shell_.singleInstance.listen([weak] {
        if (weak) {
            weak->terminate();
        }
    });
    step("updater");
    updater_ = shell_.makeUpdater ? shell_.makeUpdater() : nullptr;
    if (updater_) {
        updater_->start();
    }
    step("model");
    model_->start();
    step("menuHoverPreview");
    menuHoverPreview_ = std::make_unique<MenuHoverPreview>(
        *model_, [weak](const QAction* action) -> std::optional<Clip> {
            if (!weak || !weak->menuBarMenu_) {
                return std::nullopt;
            }
            return weak->menuBarMenu_->clipForAction(action);
        });
    step("hotkeys");
    shell_.shortcuts.onKeyUp("quickSearch", [weak] {
        if (weak) {
            weak->handleQuickSearchHotkey();
        }
    });
    shell_.shortcuts.onKeyUp("pauseCapture", [weak] {
        if (weak) {
            weak->togglePause();
        }
    });
    step("quickPanelAhead");
    // Built while nothing waits on it, so the first hotkey shows it at once;
    // then, a small step a turn, what the first text a preview shows loads.
    model_->platform().main.postAfter(ui::QuickPanelController::kBuildAfterLaunch, [weak] {
        if (weak) {
            weak->quickPanel();
            auto* warmUp = new ui::PreviewWarmUp(weak);
            connect(warmUp, &ui::PreviewWarmUp::finished, warmUp, &QObject::deleteLater);
            warmUp->start();
        }
    });
    step("observeWindows");
    observeWindows();
    step("activationPolicy");
    updateActivationPolicy();
    if (!model_->settings().onboarded()) {
        step("onboarding");
        showOnboarding();
    } else if (replacedRunning) {
        // Starting the program again while it runs is how a user asks to see it.
        step("reopen");
        applicationShouldHandleReopen(true);
    }
}

void AppDelegate::terminate() {
    // What the next instance wants first: the keys and the instance socket.
    shell_.shortcuts.setSuspended(true);
    shell_.singleInstance.close();
    model_->stopBackgroundWork();
    if (shell_.quit) {
        shell_.quit();
    }
    // Within the quit's time bound, which has now started: a copy waiting
    // for another try (the history was locked a moment ago) is stored rather
    // than dropped.
    copiesNotSavedOnQuit_ = model_->finishCapturesNow();
}

void AppDelegate::setMenuBarMenu(MenuBarMenu* menu) {
    menuBarMenu_ = menu;
}

ui::QuickPanelController& AppDelegate::quickPanel() {
    if (!quickPanel_) {
        quickPanel_ = std::make_unique<ui::QuickPanelController>(*model_);
    }
    return *quickPanel_;
}

ui::LibraryWindowController& AppDelegate::library() {
    if (!library_) {
        library_ = std::make_unique<ui::LibraryWindowController>(
            *model_, ui::LibraryServices{shell_.catalog, shell_.fileManager, shell_.openSettings});
    }
    return *library_;
}

void AppDelegate::handleQuickSearchHotkey() {
    if (onboarding_ && onboarding_->state().hotkeyTester) {
        const auto tester = onboarding_->state().hotkeyTester;
        tester();
        return;
    }
    QWidget& panel = quickPanel().panel();
    if (panel.isVisible()) {
        panel.close();
    } else {
        quickPanel().show();
        // The key went to our grab, not to the window manager: tell it the
        // panel is the answer to that key, or it may leave the focus where it was.
        shell_.shortcuts.activateForCurrentKey(panel.winId());
    }
}

void AppDelegate::togglePause() {
    model_->settings().setIsPaused(!model_->settings().isPaused());
}

void AppDelegate::observeWindows() {
    if (!observingWindows_) {
        qApp->installEventFilter(this);
        observingWindows_ = true;
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return false;
    }
    const auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) {
        return false;
    }
    // Minimising sends a spontaneous hide: the window stays in the taskbar.
    // Hiding it from code ends it as closing does.
    const bool closing =
        event->type() == QEvent::Close || (event->type() == QEvent::Hide && !event->spontaneous());
    if (event->type() == QEvent::WindowActivate) {
        updateActivationPolicy();
    } else if (closing) {
        updateActivationPolicy(widget);
    }
    return false;
}

bool AppDelegate::countsForActivationPolicy(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    // Alerts and file choosers belong to the window or moment that asked.
    const bool alert = qobject_cast<const QMessageBox*>(&window) != nullptr ||
                       qobject_cast<const QFileDialog*>(&window) != nullptr;
    return (type == Qt::Window || type == Qt::Dialog) && !alert &&
           !window.windowFlags().testFlag(Qt::FramelessWindowHint) &&
           !window.property("quillark.panel").toBool();
}

void AppDelegate::updateActivationPolicy(const QWidget* excluded) {
    bool titledOnScreen = false;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == excluded || !window->isVisible()) {
            continue;
        }
        if (countsForActivationPolicy(*window)) {
            titledOnScreen = true;
            break;
        }
    }
    const ActivationPolicyValue policy = titledOnScreen || model_->settings().showInDock()
                                             ? ActivationPolicyValue::regular
                                             : ActivationPolicyValue::accessory;
    if (shell_.activationPolicy.policy() != policy) {
        shell_.activationPolicy.setPolicy(policy);
    }
}

void AppDelegate::showOnboarding() {
    if (!onboarding_) {
        QPointer<AppDelegate> weak(this);
        onboarding_ = std::make_unique<ui::OnboardingController>(
            *model_, ui::OnboardingServices{shell_.shortcuts, shell_.loginItem}, [weak] {
                if (weak) {
                    weak->onboardingClosed();
                }
            });
    }
    onboarding_->show();
}

void AppDelegate::onboardingClosed() {
    // The controller calls this from its own close handling: let it finish first.
    if (onboarding_) {
        onboarding_.release()->deleteLater();
    }
}

void AppDelegate::confirmClearHistory() {
    const ConfirmRequest request{
        "Clear clipboard history?",
        "All clips except pinned ones will be deleted. This can't be undone.",
        "Clear History",
        "Cancel",
        true,
    };
    if (shell_.confirm.confirm(request)) {
        model_->clearHistory();
    }
}

std::unique_ptr<QMenu> AppDelegate::makeDockMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction("Smart Search", this, &AppDelegate::dockQuickSearch);
    menu->addAction("Open Library", this, &AppDelegate::dockOpenLibrary);
    QAction* pause = menu->addAction("Pause Capture", this, &AppDelegate::dockTogglePause);
    pause->setCheckable(true);
    pause->setChecked(model_->settings().isPaused());
    return menu;
}

void AppDelegate::dockQuickSearch() {
    quickPanel().show();
}

void AppDelegate::dockOpenLibrary() {
    library().show();
}

void AppDelegate::dockTogglePause() {
    togglePause();
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    library().show();
    return false;
}

}  // namespace quillark
