// A clip picked in the quick panel goes to the window the user pasted from,
// however long that window takes to get the focus back once the panel has
// closed, and never to another program's window the user went to instead.
#include <QApplication>
#include <QLineEdit>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include "X11PastingModel.h"
#include "X11Support.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

const char* const refused =
    "Paste keystroke not sent: what it would paste, or the window it was for, changed while it "
    "waited";

// A window that tells nothing of itself, neither class nor process, as a
// window manager's own: mapped on a connection of its own, it takes the
// focus as any new window does.
class AnonymousWindow {
  public:
    AnonymousWindow() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        id_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, id_);
        xcb_flush(connection_);
    }
    ~AnonymousWindow() { xcb_disconnect(connection_); }
    AnonymousWindow(const AnonymousWindow&) = delete;
    AnonymousWindow& operator=(const AnonymousWindow&) = delete;

    QString id() const { return QString::number(id_); }

  private:
    xcb_connection_t* connection_;
    xcb_window_t id_ = 0;
};

// The real keystroke through XTest; its waits move on only when the test
// advances the key sender's clock.
class X11PasteFocusTest : public ::testing::Test, protected test::X11PastingModel {
  protected:
    X11PasteFocusTest() : X11PastingModel(true) {
        controller = std::make_unique<ui::QuickPanelController>(*model);
    }

    // A window of another program of class `wmClass` that shows what it is
    // sent, made the active one.
    std::unique_ptr<Child> startTarget(const QString& wmClass) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HELPER_WM_CLASS", wmClass);
        auto target =
            std::make_unique<Child>(X11_HELPER, QStringList{"target"}, QByteArray(), false, env);
        EXPECT_TRUE(waitUntil([&] { return target->hasLineStartingWith("ready"); }));
        EXPECT_TRUE(waitUntil([&] {
            return model->previousApp() &&
                   model->previousApp()->windowClass == wmClass.toStdString();
        }));
        return target;
    }

    static QString windowOf(const Child& target) {
        return QString::fromUtf8(target.output().split('\n').front().split(' ').value(1));
    }

    // Opens the panel, searches `query` and presses Return on its one row,
    // as the user does; returns once the clip is on the clipboard, the
    // keystroke's moment not yet come (the GUI thread runs nothing more).
    void pickInPanel(const QByteArray& query) {
        controller->show();
        ASSERT_TRUE(waitUntil([&] {
            ui::QuickSearchView* view = controller->view();
            return controller->panel().isActiveWindow() && view != nullptr &&
                   view->searchField()->hasFocus();
        }));
        runToEnd("xdotool", {"type", "--delay", "20", QString::fromUtf8(query)});
        ASSERT_TRUE(waitUntil([&] {
            ui::QuickSearchView* view = controller->view();
            return view->query() == query && view->results().size() == 1 &&
                   view->selectedClip() != nullptr;
        }));
        const auto changes = platform.pasteboard.changeCount();
        runToEnd("xdotool", {"key", "Return"});
        ASSERT_TRUE(waitUntil([&] {
            return !controller->panel().isVisible() && platform.pasteboard.changeCount() > changes;
        }));
    }

    // Moves the key sender's waits on while `done` is false.
    bool advanceKeysUntil(const std::function<bool()>& done) {
        return waitUntil([&] {
            if (keyClock.sleepers() == 1) {
                keyClock.advance(XTestKeySender::pollInterval);
            }
            return done();
        });
    }

    std::unique_ptr<ui::QuickPanelController> controller;
};

// Return in the panel; a window that tells nothing of itself holds the focus
// for a while after the panel has closed, then the window pasted from gets
// it back: the clip lands there.
TEST_F(X11PasteFocusTest, AWindowThatGetsTheFocusBackLateReceivesThePaste) {
    AnonymousWindow standIn;
    const auto target = startTarget("quillark-test-helper");
    auto picked = copy("pasted once the focus came back");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    auto before = copy("held before the paste");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));

    pickInPanel("came back");
    ASSERT_EQ(runToEnd("xdotool", {"windowactivate", "--sync", standIn.id()}), QByteArray());
    const auto front = platform.workspace.frontmostApplication();
    ASSERT_TRUE(front);
    ASSERT_FALSE(front->processID || front->bundleID);
    waitUntil([] { return false; }, 400ms);
    EXPECT_FALSE(target->output().contains("text:"));
    EXPECT_FALSE(platform.log.contains(LogLevel::info, refused));

    ASSERT_EQ(runToEnd("xdotool", {"windowactivate", "--sync", windowOf(*target)}), QByteArray());
    EXPECT_TRUE(advanceKeysUntil([&] {
        return target->hasLine("text:pasted once the focus came back");
    })) << target->output().toStdString();
    EXPECT_LT(keyClock.continuousNow(), XTestKeySender::focusWait);
}

// Return in the panel, then the user goes to another program's window before
// the keystroke's moment: that window gets nothing, at once, and neither does
// the window pasted from when the user comes back to it.
TEST_F(X11PasteFocusTest, AnotherProgramInFrontAfterThePanelClosesGetsNoKeystroke) {
    const auto elsewhere = startTarget("quillark-test-elsewhere");
    const auto target = startTarget("quillark-test-helper");
    auto picked = copy("pasted nowhere");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    auto before = copy("held before the paste");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));

    pickInPanel("nowhere");
    ASSERT_EQ(runToEnd("xdotool", {"windowactivate", "--sync", windowOf(*elsewhere)}),
              QByteArray());
    // No wait of the key sender's has gone by: its clock stands still.
    ASSERT_TRUE(waitUntil([&] { return platform.log.contains(LogLevel::info, refused); }));
    ASSERT_EQ(runToEnd("xdotool", {"windowactivate", "--sync", windowOf(*target)}), QByteArray());
    waitUntil([] { return false; }, AppModel::pasteRestoreDelay + 300ms);
    EXPECT_FALSE(elsewhere->output().contains("key:")) << elsewhere->output().toStdString();
    EXPECT_FALSE(target->output().contains("key:")) << target->output().toStdString();
    EXPECT_FALSE(target->output().contains("text:")) << target->output().toStdString();
    EXPECT_EQ(runToEnd("xclip", {"-o", "-selection", "clipboard"}), "pasted nowhere");
}

}  // namespace
}  // namespace quillark
