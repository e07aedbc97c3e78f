// The settings window against a real X server: a shortcut recorded in the
// General tab is grabbed at once, the launch toggle writes and removes a real
// autostart entry, and the application catalog names other programs' windows
// the way the workspace does.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fakes/FakeApplicationCatalog.h"
#include "fakes/FakeFileManager.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeShortcutRegistry.h"
#include "model/AppModel.h"
#include "platform/linux/shell/XcbApplicationCatalog.h"
#include "platform/linux/shell/XcbShortcutRegistry.h"
#include "platform/linux/shell/XcbWorkspace.h"
#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "platform/linux/system/QtMainExecutor.h"
#include "support/Grab.h"
#include "support/TempDir.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/ModelsSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/settings/ShortcutRecorder.h"
#include "x11/X11KeyHolder.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

// Never asked: these tests choose no application file.
class NoChooser final : public ui::ApplicationChooser {
  public:
    void choose(QWidget*, Chosen) override {}
};

class X11SettingsTest : public ::testing::Test {
  protected:
    X11SettingsTest() {
        options.dataDirectory = [this] { return data.path(); };
        model = std::make_unique<AppModel>(platform.services(), options);
        model->start();
        platform.main.runAll();
    }

    xcb_connection_t* connection() const {
        return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    }

    // Shortcuts grabbed on the real X server, the defaults to start with.
    std::unique_ptr<XcbShortcutRegistry> grabbingShortcuts() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        return std::make_unique<XcbShortcutRegistry>(
            x11->connection(), x11->display(), platform.defaults,
            std::map<std::string, std::optional<std::string>>{{"quickSearch", "Ctrl+Alt+V"},
                                                              {"pauseCapture", std::nullopt}},
            main, platform.log, XcbShortcutRegistry::Timing{});
    }

    // The settings window over `shortcuts`, asked to show.
    std::unique_ptr<ui::SettingsWindowController> showSettings(ShortcutRegistry& shortcuts) {
        auto controller = std::make_unique<ui::SettingsWindowController>(
            *model, ui::SettingsServices{shortcuts, loginItem, catalog, chooser, fileManager,
                                         [this] { return data.path(); }});
        controller->show();
        return controller;
    }

    test::TempDir data;
    test::FakePlatform platform;
    AppModel::Options options;
    std::unique_ptr<AppModel> model;
    test::FakeApplicationCatalog catalog;
    NoChooser chooser;
    test::FakeFileManager fileManager;
    test::FakeLoginItem loginItem;
    QObject context;
    QtMainExecutor main{&context};
};

TEST_F(X11SettingsTest, AShortcutRecordedInTheGeneralTabIsGrabbedAtOnce) {
    const auto registry = grabbingShortcuts();
    int opened = 0;
    registry->onKeyUp("quickSearch", [&] { ++opened; });
    const auto controller = showSettings(*registry);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), 30000));

    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));

    auto* recorder =
        controller->view()->general()->findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    ASSERT_NE(recorder, nullptr);
    recorder->field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return recorder->field()->hasFocus(); }));
    runToEnd("xdotool", {"key", "ctrl+alt+k"});
    ASSERT_TRUE(waitUntil([&] { return registry->shortcut("quickSearch") == "Ctrl+Alt+K"; }));
    EXPECT_EQ(opened, 1) << "recording the key is no use of it";
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));

    runToEnd("xdotool", {"key", "ctrl+alt+k"});
    ASSERT_TRUE(waitUntil([&] { return opened == 2; }));
    // The old key does nothing now; the new one, pressed after it, still works.
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    runToEnd("xdotool", {"key", "ctrl+alt+k"});
    ASSERT_TRUE(waitUntil([&] { return opened == 3; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(opened, 3);
}

// A shortcut another program held first never reaches Quillark: the line
// below its recorder says so, in the window's frame, until the user records
// a free one.
TEST_F(X11SettingsTest, AShortcutAnotherProgramHoldsIsSaidBelowItsRecorder) {
    const test::KeyHolder other('v');
    const auto registry = grabbingShortcuts();
    registry->onKeyUp("quickSearch", [] {});
    const auto controller = showSettings(*registry);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), 30000));
    auto* recorder =
        controller->view()->general()->findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    ASSERT_NE(recorder, nullptr);
    QLabel* notice = recorder->takenNotice();
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(recorder->field()->accessibleDescription(), notice->text());
    QWidget* window = controller->window();
    EXPECT_TRUE(waitUntil([&] {
        const QRect shown(notice->mapTo(window, QPoint(0, 0)), notice->size());
        return window->rect().contains(shown);
    })) << "the window grows to show it";
    const auto* scroller = qobject_cast<QAbstractScrollArea*>(controller->view()->currentWidget());
    ASSERT_NE(scroller, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return controller->view()->height() == controller->view()->sizeHint().height(); }));
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible())
        << "the window grows instead of scrolling";
    window->grab().save(QDir::tempPath() + "/quillark-x11-settings-shortcut-taken.png");
    test::grabForReview(*window, "settings-shortcut-taken");

    recorder->field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return recorder->field()->hasFocus(); }));
    runToEnd("xdotool", {"key", "ctrl+alt+j"});
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(recorder->field()->accessibleDescription().isEmpty());
}

// A key another program grabbed would go to that program, never to the
// focused recorder: the recorder takes it all the same, and then says it is
// taken. Once the field is left, the keyboard is free again.
TEST_F(X11SettingsTest, TheRecorderTakesAKeyAnotherProgramHolds) {
    const test::KeyHolder other('b');
    const auto registry = grabbingShortcuts();
    registry->onKeyUp("quickSearch", [] {});
    const auto controller = showSettings(*registry);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), 30000));
    auto* recorder =
        controller->view()->general()->findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));

    recorder->field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return recorder->field()->hasFocus(); }));
    runToEnd("xdotool", {"key", "ctrl+alt+b"});
    ASSERT_TRUE(waitUntil([&] { return registry->shortcut("quickSearch") == "Ctrl+Alt+B"; }));
    EXPECT_TRUE(waitUntil([&] { return recorder->takenNotice()->isVisible(); }));
    EXPECT_FALSE(recorder->field()->hasFocus());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

// While the field records, the whole keyboard is its own: the window
// manager's Alt+Tab and every program's Ctrl+Tab arrive there and are
// refused. Escape gives the keyboard and the global shortcuts back at once,
// with the focus still in the field.
TEST_F(X11SettingsTest, EscapeInTheRecorderGivesTheKeyboardAndTheShortcutsBack) {
    const auto registry = grabbingShortcuts();
    int opened = 0;
    registry->onKeyUp("quickSearch", [&] { ++opened; });
    const auto controller = showSettings(*registry);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), 30000));
    auto* recorder =
        controller->view()->general()->findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    ASSERT_NE(recorder, nullptr);
    recorder->field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return recorder->field()->hasFocus(); }));

    for (const char* chord : {"alt+Tab", "ctrl+Tab", "alt+F4"}) {
        SCOPED_TRACE(chord);
        recorder->refusalNotice()->hide();
        runToEnd("xdotool", {"key", chord});
        EXPECT_TRUE(waitUntil([&] { return recorder->refusalNotice()->isVisible(); }));
        EXPECT_EQ(registry->shortcut("quickSearch"), "Ctrl+Alt+V");
    }
    EXPECT_TRUE(controller->window()->isVisible()) << "Alt+F4 never reached the window manager";
    test::grabForReview(*controller->window(), "settings-shortcut-refused");

    runToEnd("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return QWidget::keyboardGrabber() == nullptr; }));
    EXPECT_TRUE(recorder->field()->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
    EXPECT_EQ(registry->shortcut("quickSearch"), "Ctrl+Alt+V");
}

// The tray's Settings... brings back a window the user minimized, which
// without a taskbar could not be reached otherwise.
TEST_F(X11SettingsTest, ShowingAgainBringsBackAMinimizedWindow) {
    test::FakeShortcutRegistry shortcuts;
    const auto controller = showSettings(shortcuts);
    QWidget* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !window->isActiveWindow() && window->isMinimized(); }));

    controller->show();
    EXPECT_TRUE(waitUntil([&] { return !window->isMinimized() && window->isActiveWindow(); }));
}

// Each tab sizes the window to its page, wrapped texts as tall as they wrap
// (no strip of the page cut off, no empty space below it), and a window that
// grows near the foot of its screen moves up so its whole frame stays on it,
// whether or not the window manager would move it.
TEST_F(X11SettingsTest, EachTabFitsItsPageAndKeepsTheWholeFrameOnTheScreen) {
    test::FakeShortcutRegistry shortcuts;
    const auto controller = showSettings(shortcuts);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), 30000));
    ui::SettingsView& view = *controller->view();
    const QRect room = view.screen()->availableGeometry();
    const auto frame = [&] {
        return view.geometry().marginsAdded(view.windowHandle()->frameMargins());
    };

    // The shortest tab, its frame's foot just above the screen's.
    view.setCurrentPage(view.models());
    ASSERT_TRUE(waitUntil([&] { return view.height() == view.sizeHint().height(); }));
    const QPoint low(frame().x(), room.bottom() - 10 - frame().height());
    view.move(low);
    ASSERT_TRUE(waitUntil([&] { return frame().topLeft() == low; }));

    for (int i = 0; i < view.count(); ++i) {
        view.setCurrentIndex(i);
        const std::string tab = view.tabText(i).toStdString();
        SCOPED_TRACE(tab);
        // Asked for at once, not left to the window manager.
        EXPECT_TRUE(room.contains(frame())) << "asked for a frame off the screen";
        ASSERT_TRUE(waitUntil([&] { return view.height() == view.sizeHint().height(); }));
        waitUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(room.contains(view.frameGeometry()));
        const auto* scroller = qobject_cast<QAbstractScrollArea*>(view.currentWidget());
        const QWidget* viewport = scroller->viewport();
        const int needed = view.currentPage()->heightForWidth(viewport->width());
        EXPECT_GE(viewport->height(), needed) << "the page's foot is cut off";
        EXPECT_LE(viewport->height(), needed + 2) << "empty space below the page";
        test::grabForReview(view, ("settings-tab-" + std::to_string(i)).c_str());
    }
}

TEST_F(X11SettingsTest, TheLaunchToggleWritesAndRemovesTheAutostartEntry) {
    test::TempDir config;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    XdgAutostartLoginItem item(XdgAutostartLoginItem::standardDirectory(),
                               "org.example.QuillarkTest", "Quillark", "/usr/bin/quillark");
    const fs::path entry = config.path() / "autostart" / "org.example.QuillarkTest.desktop";

    test::FakeShortcutRegistry shortcuts;
    ui::GeneralSettingsView tab(model->settings(), shortcuts, item, platform.accessibility,
                                Logger(platform.log, LogCategory::app));
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab, 30000));
    EXPECT_FALSE(tab.launchAtLogin()->isChecked());

    // On the box itself: a click to the right of the text misses the toggle.
    QCheckBox* toggle = tab.launchAtLogin();
    const QPoint box(6, toggle->height() / 2);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, box);
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(tab.launchAtLogin()->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, box);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(tab.launchAtLogin()->isChecked());

    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(X11SettingsTest, TheCatalogNamesOtherProgramsWindowsAsTheWorkspaceDoes) {
    test::TempDir apps;
    std::ofstream(apps.path() / "org.example.QuillarkHelper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Quillark Test Helper\n"
           "StartupWMClass=quillark-test-helper\nExec=x11_helper\n";
    QWidget own;  // this process's window is never a candidate
    own.setWindowTitle("own window");
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own, 30000));
    Child helper(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return helper.hasLineStartingWith("ready"); }))
        << helper.output().toStdString();

    XcbApplicationCatalog realCatalog(connection(), DesktopEntryIndex({apps.path()}),
                                      "org.example.Quillark", static_cast<int>(::getpid()));
    XcbWorkspace workspace(connection(), DesktopEntryIndex({apps.path()}));
    ASSERT_TRUE(waitUntil([&] {
        const auto app = workspace.frontmostApplication();
        return app && app->processID == helper.pid();
    }));
    EXPECT_EQ(realCatalog.runningApplicationIDs(),
              std::vector<std::string>{*workspace.frontmostApplication()->bundleID});
    EXPECT_EQ(realCatalog.application("org.example.QuillarkHelper")->name, "Quillark Test Helper");
    EXPECT_EQ(realCatalog.ownBundleID(), "org.example.Quillark");
}

}  // namespace
}  // namespace quillark
