// What a paste leaves on the clipboard, against owner and requestor programs
// of the tests' own: the user's copy comes back whole where it could be
// saved, and nothing is ever wiped where it could not.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "X11Model.h"
#include "X11PastingModel.h"
#include "X11Support.h"
#include "model/AppModel.h"
#include "ui/panel/QuickPaste.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::runToEnd;
using test::selectionAs;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

// What a requestor on plain Xlib is given for `target` of `selection`.
QByteArray plainlyAs(const QString& selection, const QString& target) {
    return runToEnd(PLAIN_REQUESTOR, {selection, target});
}

// A window of another program in front, of class `wmClass`, that pastes
// what it is sent; waits until `model` takes it for the paste's target.
std::unique_ptr<Child> frontTarget(AppModel& model, const QString& wmClass) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HELPER_WM_CLASS", wmClass);
    auto target = std::make_unique<Child>(X11_HELPER, QStringList{"target"}, QByteArray(), false,
                                          environment);
    EXPECT_TRUE(waitUntil([&] { return target->hasLineStartingWith("ready"); }));
    EXPECT_TRUE(waitUntil([&] {
        return model.previousApp() && model.previousApp()->windowClass == wmClass.toStdString();
    }));
    return target;
}

Clip textClip(const std::string& text) {
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = text;
    return clip;
}

class X11PasteRestoreTest : public ::testing::Test, protected test::X11Model {
  protected:
    // An owner of the tests' own that offers UTF8_STRING `text`, answered
    // `delay` after it is asked; returns once the reader has seen it take
    // the clipboard.
    std::unique_ptr<Child> slowOwner(const std::string& text, std::chrono::milliseconds delay) {
        const auto owners = platform.pasteboard.ownerChangeCount();
        auto owner = test::startOwner(RAW_OWNER, data.path(), {{"UTF8_STRING", text}},
                                      {"--delay", "UTF8_STRING", QString::number(delay.count())});
        EXPECT_TRUE(waitUntil([&] { return platform.pasteboard.ownerChangeCount() > owners; }));
        return owner;
    }
    // Pastes `clip` as the panel does, which first closes (`fromPanel`) and
    // is opened again after, or as the library does, which stays open; waits
    // until the paste has ended: the keystroke posted and the moment of the
    // restore gone by.
    void paste(const Clip& clip, bool fromPanel = false) {
        const auto posted = platform.keys.posted().size();
        if (fromPanel) {
            model->pasteWindowShown(false);
        }
        ui::QuickPaste::paste(clip, ui::QuickPaste::stepsFor(*model));
        if (fromPanel) {
            model->pasteWindowShown(true);
        }
        ASSERT_TRUE(waitUntil([&] { return platform.keys.posted().size() == posted + 1; }));
        waitUntil([] { return false; }, AppModel::pasteRestoreDelay + 300ms);
    }
};

TEST_F(X11PasteRestoreTest, AnOwnerTooSlowForTheSnapshotNeverGetsTheClipboardCleared) {
    const auto target = frontTarget(*model, "quillark-test-helper");
    // A window that pastes is open: the clipboard is read ahead.
    model->pasteWindowShown(true);

    // Pasted before anything of the copy could be read: nothing was saved,
    // and the pasted clip stays rather than an empty clipboard.
    auto owner = slowOwner("answered after 1.2 s", 1200ms);
    paste(textClip("pasted before the owner answered"), true);
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info,
        "Nothing of the clipboard was saved before the paste: the pasted clip stays on it"));
    EXPECT_EQ(selectionAs("clipboard", "UTF8_STRING"), "pasted before the owner answered");

    // Pasted once the copy was recorded while the snapshot still waits for
    // the owner: what the capture read of that copy is given back.
    owner = slowOwner("recorded, then snapshot cut", 1200ms);
    ASSERT_TRUE(waitUntil(
        [&] { return !clips().empty() && clips().back().text == "recorded, then snapshot cut"; }));
    paste(textClip("pasted while the snapshot waited"), true);
    owner.reset();
    EXPECT_EQ(selectionAs("clipboard", "UTF8_STRING"), "recorded, then snapshot cut");
    model->pasteWindowShown(false);
}

// A password manager copies a secret while the library is open (so it is read
// ahead), then clears it, by giving the clipboard up or by exiting. A paste
// afterwards must not bring the secret back.
TEST_F(X11PasteRestoreTest, ASecretClearedAfterItWasReadAheadIsNeverPutBack) {
    const auto target = frontTarget(*model, "quillark-test-helper");
    model->pasteWindowShown(true);
    struct Ending {
        const char* name;
        QStringList options;
        std::function<void(Child&)> clear;
    };
    const Ending endings[] = {
        {"the owner sets the clipboard to None",
         {"--give-up-after", "x-kde-passwordManagerHint"},
         [](Child& owner) { ASSERT_TRUE(waitUntil([&] { return owner.hasLine("gave up"); })); }},
        {"the owner exits", {}, [](Child& owner) { owner.stop(); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // Only a read of everything asks for the marker: once it was asked,
        // the secret has been read ahead.
        auto owner = test::startOwner(
            RAW_OWNER, data.path(),
            {{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}},
            QStringList{"--delay", "x-kde-passwordManagerHint", "0"} + ending.options);
        ASSERT_TRUE(waitUntil([&] { return owner->output().contains("asked x-kde"); }));
        ending.clear(*owner);
        ASSERT_TRUE(waitUntil([&] { return platform.pasteboard.types().empty(); }));

        paste(textClip("pasted after the secret was cleared"));
        EXPECT_EQ(selectionAs("clipboard", "UTF8_STRING"), "pasted after the secret was cleared");
        EXPECT_FALSE(selectionAs("clipboard", "TARGETS").contains("x-kde-passwordManagerHint"));
        EXPECT_FALSE(target->output().contains("hunter2"));
    }
    model->pasteWindowShown(false);
}

// Return in the panel while the clipboard's owner hangs; the user goes on to
// another program's window before the clipboard has been read. The window
// left is not pulled back and gets no keystroke; the clip is on the clipboard.
TEST_F(X11PasteRestoreTest, AWindowTheUserLeftWhileTheClipboardWasReadIsNotBroughtBack) {
    const auto elsewhere = frontTarget(*model, "quillark-test-elsewhere");
    const auto target = frontTarget(*model, "quillark-test-helper");
    const QByteArray elsewhereWindow = elsewhere->output().split(' ').value(1).trimmed();
    ASSERT_FALSE(elsewhereWindow.isEmpty()) << elsewhere->output().toStdString();
    model->pasteWindowShown(true);
    auto owner = slowOwner("held by a hung owner", 30s);

    const auto posted = platform.keys.posted().size();
    const auto changes = platform.pasteboard.changeCount();
    model->pasteWindowShown(false);
    ui::QuickPaste::paste(textClip("pasted into the window left"),
                          ui::QuickPaste::stepsFor(*model));
    // The user's switch ends before this program handles anything more: the
    // clipboard's contents cannot have come in before it.
    ASSERT_EQ(QProcess::execute("xdotool", {"windowactivate", "--sync", elsewhereWindow}), 0);

    // The clip is copied once the read is given up on; a keystroke would
    // follow within the paste's own delays.
    ASSERT_TRUE(waitUntil([&] { return platform.pasteboard.changeCount() > changes; }));
    waitUntil([] { return false; }, AppModel::pasteKeystrokeDelay + AppModel::pasteRestoreDelay);
    EXPECT_EQ(platform.keys.posted().size(), posted);
    const auto front = platform.workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->windowClass, "quillark-test-elsewhere");
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info,
        "Paste keystroke not sent: the user went to another window before the clipboard was "
        "read; the clip is on the clipboard to paste by hand"));
    owner.reset();
    EXPECT_EQ(selectionAs("clipboard", "UTF8_STRING"), "pasted into the window left");
}

TEST_F(X11PasteRestoreTest, AShiftInsertPasteGivesTheTerminalsSelectionBack) {
    // xterm pastes PRIMARY with Shift+Insert; the user had selected text in it.
    const auto xterm = frontTarget(*model, "XTerm");
    const QByteArray selected = "selected in the terminal: 東京 🙂";
    Child selection("xclip", {"-quiet", "-selection", "primary", "-i"}, selected);
    ASSERT_TRUE(waitUntil([&] { return plainlyAs("PRIMARY", "UTF8_STRING") == selected; }));

    paste(textClip("ls -l"));
    EXPECT_EQ(platform.keys.posted().back(), "shift+insert");
    // The selection's owner lost it to the paste, and its copy goes with it:
    // this program gives it back, in every text form.
    selection.stop();
    EXPECT_EQ(plainlyAs("PRIMARY", "UTF8_STRING"), selected);
    EXPECT_EQ(selectionAs("primary", "text/plain;charset=utf-8"), selected);
}

TEST_F(X11PasteRestoreTest, OurOwnCopiesComeBackInEveryTextFormAfterAPaste) {
    const auto target = frontTarget(*model, "quillark-test-helper");
    QLineEdit field;
    struct Case {
        const char* name;
        std::string text;
        std::function<void()> copy;
        bool recorded;
    };
    const Case cases[] = {
        {"a clip copied from the tray menu or the library", "copied from the library: naïve",
         [&] { model->copyClips({textClip("copied from the library: naïve")}); }, false},
        // A copy like any other, over the library's: that one is out of date.
        {"Ctrl+C in a text field of ours", "copied in our own field: naïve",
         [&] {
             field.setText(QString::fromUtf8("copied in our own field: naïve"));
             field.selectAll();
             field.copy();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = clips().size();
        c.copy();
        if (c.recorded) {
            ASSERT_TRUE(
                waitUntil([&] { return !clips().empty() && clips().back().text == c.text; }));
        }
        paste(textClip("pasted over it"));
        const QByteArray utf8 = QByteArray::fromStdString(c.text);
        EXPECT_EQ(plainlyAs("CLIPBOARD", "UTF8_STRING"), utf8);
        EXPECT_EQ(plainlyAs("CLIPBOARD", "TEXT"), utf8);
        EXPECT_EQ(plainlyAs("CLIPBOARD", "STRING"), QString::fromUtf8(utf8).toLatin1());
        EXPECT_EQ(selectionAs("clipboard", "text/plain;charset=utf-8"), utf8);
        EXPECT_EQ(clips().size(), stored + (c.recorded ? 1 : 0));
    }
}

// The real keystroke through XTest, whose wait for the user's modifiers
// moves on only when the test says so.
class X11PasteRaceTest : public ::testing::Test, protected test::X11PastingModel {
  protected:
    X11PasteRaceTest() : X11PastingModel(true) {}

    // Lets the user's modifiers go and moves the keystroke's wait on until
    // the sender has refused to send it.
    bool releaseUntilRefused() {
        runToEnd("xdotool", {"keyup", "alt"});
        return waitUntil([&] {
            if (keyClock.sleepers() == 1) {
                keyClock.advance(XTestKeySender::pollInterval);
            }
            return platform.log.contains(
                LogLevel::info,
                "Paste keystroke not sent: what it would paste, or the window it was for, changed "
                "while it waited");
        });
    }
};

TEST_F(X11PasteRaceTest, AClipboardTakenBeforeTheKeystrokeIsNeitherPastedNorReplaced) {
    const auto target = frontTarget(*model, "quillark-test-helper");
    // The user still holds Alt from the panel: the keystroke waits for it.
    ASSERT_TRUE(runToEnd("xdotool", {"keydown", "alt"}).isEmpty());
    const std::shared_ptr<void> release(nullptr, [](void*) {
        runToEnd("xdotool", {"keyup", "alt"});
    });
    ui::QuickPaste::paste(textClip("pasted by us"), ui::QuickPaste::stepsFor(*model));
    ASSERT_TRUE(waitUntil([&] { return keyClock.sleepers() == 1; }));

    // Another program copies meanwhile; its copy is not read yet when the
    // modifiers go up.
    const auto owners = platform.pasteboard.ownerChangeCount();
    const auto newcomer =
        test::startOwner(RAW_OWNER, data.path(), {{"UTF8_STRING", "the newcomer's copy"}},
                         {"--delay", "UTF8_STRING", "1000"});
    ASSERT_TRUE(waitUntil([&] { return platform.pasteboard.ownerChangeCount() > owners; }));
    ASSERT_TRUE(releaseUntilRefused());
    waitUntil([] { return false; }, AppModel::pasteRestoreDelay + 300ms);
    EXPECT_FALSE(target->hasLineStartingWith("key:Ctrl")) << target->output().toStdString();
    EXPECT_FALSE(target->output().contains("newcomer")) << target->output().toStdString();
    EXPECT_EQ(plainlyAs("CLIPBOARD", "UTF8_STRING"), "the newcomer's copy");
}

// The window pasted into closes right after Return, while the keystroke still
// waits for the user's modifiers: the window that comes to the front instead
// gets nothing, and the clip stays on the clipboard to paste by hand.
TEST_F(X11PasteRaceTest, AWindowClosedAfterReturnPassesNoKeystrokeToTheNextOne) {
    auto target = frontTarget(*model, "quillark-test-helper");
    ASSERT_TRUE(runToEnd("xdotool", {"keydown", "alt"}).isEmpty());
    const std::shared_ptr<void> release(nullptr, [](void*) {
        runToEnd("xdotool", {"keyup", "alt"});
    });
    ui::QuickPaste::paste(textClip("echo pasted"), ui::QuickPaste::stepsFor(*model));
    ASSERT_TRUE(waitUntil([&] { return keyClock.sleepers() == 1; }));

    target->stop();
    const auto next = frontTarget(*model, "quillark-test-next");
    ASSERT_TRUE(releaseUntilRefused());
    ASSERT_TRUE(waitUntil([&] {
        return platform.log.contains(
            LogLevel::info,
            "Paste keystroke not sent: the clip stays on the clipboard to paste by hand");
    }));
    EXPECT_FALSE(next->hasLineStartingWith("key:Ctrl")) << next->output().toStdString();
    EXPECT_EQ(plainlyAs("CLIPBOARD", "UTF8_STRING"), "echo pasted");
}

}  // namespace
}  // namespace quillark
