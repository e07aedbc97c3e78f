// What a paste leaves on the clipboard, against owner and requestor programs
// of the tests' own: the user's copy comes back whole where it could be
// saved, and nothing is ever wiped where it could not.
#include <QApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>

#include "X11Model.h"
#include "X11Support.h"
#include "model/AppModel.h"
#include "ui/panel/QuickPaste.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

QByteArray selectionAs(const QString& selection, const QString& type) {
    return runToEnd("xclip", {"-o", "-selection", selection, "-t", type});
}

Clip textClip(const std::string& text) {
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = text;
    return clip;
}

class X11PasteRestoreTest : public ::testing::Test, protected test::X11Model {
  protected:
    X11PasteRestoreTest() {
        target = std::make_unique<Child>(X11_HELPER, QStringList{"target"}, QByteArray(), false);
        EXPECT_TRUE(waitUntil([&] { return target->hasLineStartingWith("ready"); }));
        EXPECT_TRUE(waitUntil([&] { return model->previousApp().has_value(); }));
    }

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
    // Pastes `clip` as the panel does and waits until the paste has ended:
    // the keystroke posted and the moment of the restore gone by.
    void paste(const Clip& clip) {
        const auto posted = platform.keys.posted().size();
        ui::QuickPaste::paste(clip, ui::QuickPaste::stepsFor(*model));
        ASSERT_TRUE(waitUntil([&] { return platform.keys.posted().size() == posted + 1; }));
        waitUntil([] { return false; }, AppModel::pasteRestoreDelay + 300ms);
    }

    std::unique_ptr<Child> target;
};

TEST_F(X11PasteRestoreTest, AnOwnerTooSlowForTheSnapshotNeverGetsTheClipboardCleared) {
    // A window that pastes is open: the clipboard is read ahead.
    model->pasteWindowShown(true);

    // Pasted before anything of the copy could be read: nothing was saved,
    // and the pasted clip stays rather than an empty clipboard.
    auto owner = slowOwner("answered after 1.2 s", 1200ms);
    paste(textClip("pasted before the owner answered"));
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info,
        "Nothing of the clipboard was saved before the paste: the pasted clip stays on it"));
    EXPECT_EQ(selectionAs("clipboard", "UTF8_STRING"), "pasted before the owner answered");

    // Pasted once the copy was recorded while the snapshot still waits for
    // the owner: what the capture read of that copy is given back.
    owner = slowOwner("recorded, then snapshot cut", 1200ms);
    ASSERT_TRUE(waitUntil(
        [&] { return !clips().empty() && clips().back().text == "recorded, then snapshot cut"; }));
    paste(textClip("pasted while the snapshot waited"));
    owner.reset();
    EXPECT_EQ(selectionAs("clipboard", "UTF8_STRING"), "recorded, then snapshot cut");
    model->pasteWindowShown(false);
}

}  // namespace
}  // namespace quillark
