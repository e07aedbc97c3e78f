// The frontmost-window watcher and activation against a real window manager,
// through the application model's previous application.
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <future>

#include <unistd.h>

#include "model/AppModel.h"
#include "support/TempDir.h"
#include "x11/X11Model.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

using test::Child;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

std::unique_ptr<Child> startTarget() {
    auto target = std::make_unique<Child>(X11_HELPER, QStringList{"target"}, QByteArray(), false);
    EXPECT_TRUE(waitUntil([&] { return target->hasLineStartingWith("ready"); }))
        << target->output().toStdString();
    return target;
}

class X11WorkspaceTest : public ::testing::Test, protected test::X11Model {
  protected:
    bool previousIs(const Child& child) {
        return model->previousApp() && model->previousApp()->processID == child.pid();
    }
    bool frontmostIs(qint64 pid) {
        const auto app = platform.workspace.frontmostApplication();
        return app && app->processID == pid;
    }
};

TEST_F(X11WorkspaceTest, FollowsOtherProgramsAndIgnoresItsOwnWindows) {
    const auto first = startTarget();
    ASSERT_TRUE(waitUntil([&] { return previousIs(*first); }));
    EXPECT_EQ(model->previousApp()->bundleID, "org.example.QuillarkHelper");
    EXPECT_EQ(model->previousApp()->name, "Quillark Test Helper");

    // One of our own windows in front: the program before it stays. (Wait
    // until the window manager has finished giving it the focus: a request
    // to activate another window while it does so can be overtaken.)
    QLineEdit own;
    own.setWindowTitle("quillark own window");
    own.show();
    own.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return frontmostIs(::getpid()) && own.isActiveWindow(); }));
    EXPECT_TRUE(previousIs(*first));

    // Activation brings the remembered window back to the front.
    ASSERT_TRUE(model->previousApp()->activate());
    ASSERT_TRUE(waitUntil([&] { return frontmostIs(first->pid()); }));

    const auto second = startTarget();
    ASSERT_TRUE(waitUntil([&] { return previousIs(*second); }));
    const RunningApplication remembered = *model->previousApp();
    ASSERT_TRUE(platform.workspace.frontmostApplication()->activator != nullptr);
    own.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return frontmostIs(::getpid()) && own.isActiveWindow(); }));
    ASSERT_TRUE(remembered.activate());
    ASSERT_TRUE(waitUntil([&] { return frontmostIs(second->pid()); }));
}

// Whether a remembered program is still in front, asked from another thread
// right before the paste keys go out: not once another one is, nor once its
// window has closed.
TEST_F(X11WorkspaceTest, TellsWhetherARememberedProgramIsStillInFront) {
    const auto first = startTarget();
    ASSERT_TRUE(waitUntil([&] { return previousIs(*first); }));
    const RunningApplication remembered = *model->previousApp();
    const auto inFront = [&] {
        return std::async(std::launch::async, [&] { return remembered.isInFront(); }).get();
    };
    EXPECT_TRUE(inFront());
    const auto second = startTarget();
    ASSERT_TRUE(waitUntil([&] { return previousIs(*second); }));
    EXPECT_FALSE(inFront());
    ASSERT_TRUE(remembered.activate());
    ASSERT_TRUE(waitUntil([&] { return frontmostIs(first->pid()); }));
    EXPECT_TRUE(inFront());
    first->stop();
    EXPECT_TRUE(waitUntil([&] { return !inFront(); }));
}

// A window that goes away while its activation is being handled leaves the
// watcher working: the next program in front is still seen.
TEST_F(X11WorkspaceTest, SurvivesAWindowDestroyedBeforeItIsQueried) {
    auto doomed = startTarget();
    ASSERT_TRUE(waitUntil([&] { return previousIs(*doomed); }));
    const qint64 doomedPid = doomed->pid();
    doomed->stop();
    // Asked while the window manager may still name the dead window: what it
    // tells of that window is whatever the server still knows, never the
    // program that owned it.
    for (int i = 0; i < 20; ++i) {
        const auto front = platform.workspace.frontmostApplication();
        ASSERT_FALSE(front && front->processID == doomedPid) << "round " << i;
        waitUntil([] { return false; }, std::chrono::milliseconds(10));
    }
    const auto next = startTarget();
    ASSERT_TRUE(waitUntil([&] { return previousIs(*next); }));

    // Asking for the window of a program that has just exited.
    const RunningApplication gone = *model->previousApp();
    const auto later = startTarget();
    ASSERT_TRUE(waitUntil([&] { return previousIs(*later); }));
    next->stop();
    gone.activate();
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    const auto last = startTarget();
    EXPECT_TRUE(waitUntil([&] { return previousIs(*last); }));
}

}  // namespace
}  // namespace quillark
