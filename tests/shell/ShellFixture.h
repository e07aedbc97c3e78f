/*
 * Provides a test program's single QApplication and a gtest fixture that wires an AppDelegate to
 * fake shortcut, login-item, single-instance, policy, confirm and updater services. Tests call
 * makeDelegate, or launched to also finish launching, then settle to drain the fake main executor
 * and Qt's event queue before checking the journal. rowsOf flattens a QMenu into tuples that tests
 * compare directly.
 */
#pragma once

#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/AppDelegate.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeShellServices.h"
#include "fakes/FakeShortcutRegistry.h"
#include "fakes/Journal.h"
#include "support/TempDir.h"

namespace quillark::test {

// One QApplication on the offscreen platform for the whole test program.
class WidgetEnvironment : public ::testing::Environment {
  public:
    // The arguments are static because QApplication keeps references to argc and argv, which must
    // outlive app_.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        // Without this, closing a test's last window would make Qt quit the application.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

// The delegate over fakes that record into one journal, and a real database
// in a temporary folder.
class ShellFixture : public ::testing::Test {
  protected:
    ShellFixture() {
        ::unsetenv(AppDelegate::kTestConfigurationVariable);
        shortcuts.journal = &journal;
        singleInstance.journal = &journal;
        policy.journal = &journal;
        confirm.journal = &journal;
        options.model.dataDirectory = [this] { return data.path(); };
        // Each launch step lands in the journal as "step <name>", so its order shows among the
        // fakes' entries.
        options.launchStep = [this](std::string_view name) {
            journal.record("step " + std::string(name));
        };
    }
    ~ShellFixture() override {
        // The delegate goes first, then its deleteLater objects are flushed, while the fakes they
        // may use still exist.
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppDelegate& makeDelegate() {
        ShellServices shell{shortcuts,
                            loginItem,
                            singleInstance,
                            policy,
                            confirm,
                            [this] {
                                // Each call makes a new updater; ownership goes to the caller, and
                                // updater_ keeps only a pointer to the latest one.
                                auto updater = std::make_unique<FakeUpdater>();
                                updater->journal = &journal;
                                updater_ = updater.get();
                                return updater;
                            },
                            [this] {
                                ++quits;
                                // Records whether shortcuts were still registered, not suspended,
                                // when quit ran.
                                keysHeldAtQuit = !shortcuts.suspended();
                                journal.record("quit");
                            }};
        delegate = std::make_unique<AppDelegate>(platform.services(), std::move(shell), options);
        return *delegate;
    }
    AppDelegate& launched() {
        makeDelegate().applicationDidFinishLaunching();
        settle();
        return *delegate;
    }
    // Runs the GUI thread's jobs (the fake executor's and Qt's) until quiet.
    void settle() {
        // Three rounds because a job run on one queue can post work to the other.
        for (int round = 0; round < 3; ++round) {
            platform.main.runAll();
            // Repeats while runUntilIdle reports that it ran at least one job.
            while (platform.main.runUntilIdle(std::chrono::milliseconds(100)) > 0) {
            }
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TempDir data;
    FakePlatform platform;
    FakeShortcutRegistry shortcuts;
    FakeLoginItem loginItem;
    FakeSingleInstance singleInstance;
    FakeActivationPolicy policy;
    FakeConfirmPrompt confirm;
    FakeUpdater* updater_ = nullptr;
    Journal journal;
    AppDelegate::Options options;
    int quits = 0;
    bool keysHeldAtQuit = false;
    std::unique_ptr<AppDelegate> delegate;
};

// A menu item as the user sees it: (text, shortcut, enabled, checked);
// a separator is ("-", "", false, false).
using MenuRow = std::tuple<std::string, std::string, bool, bool>;

inline std::vector<MenuRow> rowsOf(const QMenu& menu) {
    std::vector<MenuRow> rows;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            // Separators become ("-", "", false, false), so they never compare equal to a real
            // item.
            rows.emplace_back("-", "", false, false);
            continue;
        }
        rows.emplace_back(action->text().toStdString(),
                          action->shortcut().toString(QKeySequence::PortableText).toStdString(),
                          action->isEnabled(), action->isChecked());
    }
    return rows;
}

}  // namespace quillark::test
