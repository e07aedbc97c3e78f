/*
 * Checks how the pasteboard writer puts a stored clip back on the pasteboard, recognises and
 * restores its own writes, and sends the paste keystroke. A fixture ties a writer to a fake
 * pasteboard and an image store rooted in a fresh temporary folder; every write goes through
 * writeBack, which also checks that the returned change count is the writer's own and the
 * pasteboard's current one. Further tests cover snapshot and restore, whether a write still holds
 * the pasteboard, which keys each target window gets, how xterm-like terminals get text through
 * the text selection, and what happens when the target loses the focus or the key sender fails.
 */
#include "capture/PasteboardWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "fakes/FakeKeySender.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeWorkspace.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
namespace T = PasteboardType;
using test::FakeKeySender;
using test::FakePasteboard;

// The process the writer runs in, as the platform names it.
constexpr int ownProcessID = 4242;

// Builds a pasteboard entry from a type name and its bytes, to keep the expected item lists short.
PasteboardEntry e(std::string_view type, std::string bytes) {
    return {std::string(type), std::move(bytes)};
}

// Creates any missing parent folders first, since the image paths sit under an Images folder that
// does not exist yet.
void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

class PasteboardWriterTest : public ::testing::Test {
  protected:
    // A clip of the given kind with a fixed content hash and no text, image or rich data; each
    // test fills in what it needs.
    Clip clip(ClipKind kind) {
        Clip c;
        c.kind = kind;
        c.contentHash = std::string(64, '0');
        return c;
    }
    // Every write, even one that offers nothing, must return a count the writer knows as its own
    // and that equals the pasteboard's current count; the items written are returned for
    // comparison.
    std::vector<PasteboardItem> writeBack(const Clip& c) {
        const auto count = writer.write(c, store);
        EXPECT_TRUE(writer.isOwnChange(count));
        EXPECT_EQ(count, pasteboard.changeCount());
        return pasteboard.items();
    }

    test::TempDir dir;
    ImageStore store{dir.path(), nullptr};
    FakePasteboard pasteboard;
    PasteboardWriter writer{pasteboard};
};

TEST_F(PasteboardWriterTest, WritesEachKindInTheFormsOthersExpect) {
    writeFile(dir.path() / "Images/A.png", "PNGDATA");
    const std::string existing = (dir.path() / "doc one.txt").string();
    writeFile(existing, "x");
    const std::string missing = (dir.path() / "gone.txt").string();

    auto text = clip(ClipKind::text);
    text.text = "hello";
    // Each expected value is a list of items and each item a list of entries in order; here one
    // item with one plain-text entry.
    EXPECT_EQ(writeBack(text), (std::vector<PasteboardItem>{{{e(T::string, "hello")}}}));
    // A colour clip with no text still yields one item holding an empty string entry.
    EXPECT_EQ(writeBack(clip(ClipKind::color)),
              (std::vector<PasteboardItem>{{{e(T::string, "")}}}));

    auto rtf = clip(ClipKind::rtf);
    rtf.text = "hi";
    rtf.rtfData = std::vector<std::uint8_t>{'{', '}'};
    // Rich text comes first with plain text as a fallback; once the RTF bytes are dropped only the
    // text remains, and HTML bytes then take the RTF entry's place.
    EXPECT_EQ(writeBack(rtf),
              (std::vector<PasteboardItem>{{{e(T::rtf, "{}"), e(T::string, "hi")}}}));
    rtf.rtfData.reset();
    EXPECT_EQ(writeBack(rtf), (std::vector<PasteboardItem>{{{e(T::string, "hi")}}}));
    rtf.htmlData = std::vector<std::uint8_t>{'<', 'b', '>'};
    EXPECT_EQ(writeBack(rtf),
              (std::vector<PasteboardItem>{{{e(T::html, "<b>"), e(T::string, "hi")}}}));

    auto url = clip(ClipKind::url);
    url.text = "https://from-text.example";
    // A URL clip with only text offers that text both as a URL and as plain text.
    EXPECT_EQ(writeBack(url),
              (std::vector<PasteboardItem>{{{e(T::url, "https://from-text.example"),
                                             e(T::string, "https://from-text.example")}}}));

    auto image = clip(ClipKind::image);
    image.imagePath = "Images/A.png";
    // Image paths are relative to the store's folder; the file's bytes go out unchanged as PNG.
    EXPECT_EQ(writeBack(image), (std::vector<PasteboardItem>{{{e(T::png, "PNGDATA")}}}));
    image.imagePath = "Images/missing.png";
    EXPECT_TRUE(writeBack(image).empty());  // empty, but the count is still our own
    // Puts a real file beside the Images folder, so the refusal below cannot come from the file
    // being absent; an absolute path to the valid A.png is refused as well.
    writeFile(dir.path() / "Images/../outside.png", "SECRET");
    for (const std::string& path : std::vector<std::string>{
             "Images/../outside.png", (dir.path() / "Images/A.png").string()}) {
        image.imagePath = path;  // a stored path leaving the data folder is never read
        EXPECT_TRUE(writeBack(image).empty()) << path;
    }

    auto files = clip(ClipKind::file);
    // File clips hold newline-separated paths; here the first exists and the second does not.
    files.text = existing + "\n" + missing;
    // The paths go as text too, for programs that take no files.
    EXPECT_EQ(writeBack(files),
              (std::vector<PasteboardItem>{{{e(T::fileURL, existing), e(T::string, *files.text)}},
                                           {{e(T::fileURL, missing)}}}));
    files.imagePath = "Images/A.png";
    // With an image alongside, the missing path is dropped, the text shrinks to the existing path,
    // and the picture joins that item.
    EXPECT_EQ(writeBack(files),
              (std::vector<PasteboardItem>{
                  {{e(T::fileURL, existing), e(T::string, existing), e(T::png, "PNGDATA")}}}));
    files.text = missing + "\n" + existing;
    // With the missing path first, the existing file is left out too and only the picture is
    // offered.
    EXPECT_EQ(writeBack(files), (std::vector<PasteboardItem>{{{e(T::png, "PNGDATA")}}}));
}

// Whatever another program put in place of a stored image is neither waited
// on nor read without end: the write offers no picture and returns at once.
TEST_F(PasteboardWriterTest, AStoredImageReplacedByAnotherKindOfFileIsNotRead) {
    // Each name below ends in .png but is a named pipe, a link to an endless device, a folder, or
    // a file one byte over the size limit.
    fs::create_directories(dir.path() / "Images");
    // A reader opening this pipe would block until some writer opens it, which never happens here.
    ASSERT_EQ(::mkfifo((dir.path() / "Images/fifo.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "Images/zero.png");
    fs::create_directory(dir.path() / "Images/folder.png");
    {
        // Sparse: it takes no room on the disk.
        std::ofstream(dir.path() / "Images/huge.png", std::ios::binary) << "\x89PNG";
        // One byte past maxImageFileBytes, so the limit alone decides and any change to it keeps
        // the case on the edge.
        fs::resize_file(dir.path() / "Images/huge.png", PasteboardWriter::maxImageFileBytes + 1);
    }
    for (const char* name : {"fifo.png", "zero.png", "folder.png", "huge.png"}) {
        auto image = clip(ClipKind::image);
        image.imagePath = std::string("Images/") + name;
        EXPECT_TRUE(writeBack(image).empty()) << name;
        auto file = clip(ClipKind::file);
        file.text = (dir.path() / "doc.txt").string();
        file.imagePath = image.imagePath;
        // A file clip carrying such an image may still offer its other entries, but none of type
        // PNG.
        for (const auto& item : writeBack(file)) {
            for (const auto& entry : item.entries) {
                EXPECT_NE(entry.type, T::png) << name;
            }
        }
    }
}

TEST_F(PasteboardWriterTest, KnowsItsOwnChangesAndRestores) {
    // An outside copy with an HTML entry and plain text, whose count the writer did not produce.
    pasteboard.copyFromOutside({e("text/html", "<b>x</b>"), e(T::string, "x")});
    const auto outside = pasteboard.changeCount();
    EXPECT_FALSE(writer.isOwnChange(outside));

    PasteboardSnapshot saved;
    // The snapshot arrives through a callback that must run before snapshot returns, since saved
    // is used right after.
    writer.snapshot([&](PasteboardSnapshot taken) { saved = std::move(taken); });
    auto text = clip(ClipKind::text);
    text.text = "pasted";
    const auto written = writer.write(text, store);
    writer.restore(saved);
    EXPECT_TRUE(writer.isOwnChange(written));
    // Both the write's count and the count the restore left are the writer's own.
    EXPECT_TRUE(writer.isOwnChange(pasteboard.changeCount()));
    EXPECT_EQ(pasteboard.items(), saved);

    FakePasteboard empty;
    PasteboardWriter emptyWriter(empty);
    // Starts with one empty item, so an empty result proves the callback replaced it.
    PasteboardSnapshot nothing{PasteboardItem{}};
    emptyWriter.snapshot([&](PasteboardSnapshot taken) { nothing = std::move(taken); });
    EXPECT_TRUE(nothing.empty());
    emptyWriter.restore(nothing);
    EXPECT_TRUE(empty.items().empty());
    // Even a restore of nothing counts as a change of the writer's own.
    EXPECT_TRUE(emptyWriter.isOwnChange(empty.changeCount()));
}

TEST_F(PasteboardWriterTest, StillHoldsItsWriteOnlyUntilAnythingElseTakesThePasteboard) {
    auto text = clip(ClipKind::text);
    text.text = "pasted";
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool holds;
    };
    // Each case writes afresh, then runs its meanwhile step before asking whether that write's
    // count still holds the pasteboard; even a later write of the writer's own ends the hold.
    const std::vector<Case> cases = {
        {"nothing", [] {}, true},
        {"a copy read in full", [&] { pasteboard.copyFromOutside({e(T::string, "x")}); }, false},
        // The owner changed, its contents are still on their way.
        {"a copy still being read", [&] { pasteboard.beginOutsideCopy(); }, false},
        {"another write of ours", [&] { writer.write(text, store); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = writer.write(text, store);
        c.meanwhile();
        EXPECT_EQ(writer.stillHolds(written), c.holds);
    }
    // A restore is a write of ours too.
    PasteboardSnapshot saved;
    writer.snapshot([&](PasteboardSnapshot taken) { saved = std::move(taken); });
    writer.restore(saved);
    EXPECT_TRUE(writer.stillHolds(pasteboard.changeCount()));
}

TEST_F(PasteboardWriterTest, TerminalsGetTheirOwnPasteShortcut) {
    struct Case {
        const char* instance;
        const char* windowClass;
        PasteKeys keys;
    };
    // Keyed on window instance and class: xterm and urxvt take Shift+Insert, the other listed
    // terminals Ctrl+Shift+V, every other window Ctrl+V; st matches by class alone when the
    // instance is empty, and with both names empty nothing matches.
    const Case cases[] = {
        {"xterm", "XTerm", PasteKeys::shiftInsert},
        {"urxvt", "URxvt", PasteKeys::shiftInsert},
        {"gnome-terminal-server", "Gnome-terminal", PasteKeys::controlShiftV},
        {"konsole", "konsole", PasteKeys::controlShiftV},
        {"xfce4-terminal", "Xfce4-terminal", PasteKeys::controlShiftV},
        {"tilix", "Tilix", PasteKeys::controlShiftV},
        {"terminator", "Terminator", PasteKeys::controlShiftV},
        {"Alacritty", "Alacritty", PasteKeys::controlShiftV},
        {"kitty", "kitty", PasteKeys::controlShiftV},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", PasteKeys::controlShiftV},
        {"st-256color", "st-256color", PasteKeys::controlShiftV},
        {"", "st", PasteKeys::controlShiftV},
        {"gedit", "Gedit", PasteKeys::controlV},
        {"Navigator", "firefox", PasteKeys::controlV},
        // A name that only contains a terminal's is no terminal.
        {"xterminal-notes", "Xterminal-notes", PasteKeys::controlV},
        {"", "", PasteKeys::controlV},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasteboardWriter::pasteKeysFor(c.instance, c.windowClass), c.keys)
            << c.instance << " " << c.windowClass;
    }
}

TEST_F(PasteboardWriterTest, PasteKeystrokeFollowsTheTargetAndFeedsShiftInsertTheText) {
    // Builds a target window from its instance and class only; every other field keeps its
    // default.
    const auto target = [](std::string instance, std::string windowClass) {
        RunningApplication app;
        app.windowInstance = std::move(instance);
        app.windowClass = std::move(windowClass);
        return std::optional<RunningApplication>(app);
    };
    auto text = clip(ClipKind::text);
    text.text = "ls -l";
    writer.write(text, store);
    FakeKeySender keys;
    // The result is a future whose bool tells whether the keys went out; get waits for it.
    EXPECT_TRUE(writer.sendPasteKeystroke(keys, target("gedit", "Gedit"), ownProcessID).get());
    EXPECT_TRUE(writer.sendPasteKeystroke(keys, target("konsole", "konsole"), ownProcessID).get());
    EXPECT_TRUE(writer.sendPasteKeystroke(keys, std::nullopt, ownProcessID).get());
    // Ctrl+V and Ctrl+Shift+V targets, and no target at all, leave the text selection untouched.
    EXPECT_EQ(pasteboard.textSelection(), std::nullopt);
    const auto before = pasteboard.changeCount();
    EXPECT_TRUE(writer.sendPasteKeystroke(keys, target("xterm", "XTerm"), ownProcessID).get());
    EXPECT_EQ(pasteboard.textSelection(), "ls -l");
    // Filling the text selection for xterm must not move the clipboard's change count.
    EXPECT_EQ(pasteboard.changeCount(), before);
    // Keys are recorded in sending order; with no target plain Ctrl+V is sent.
    EXPECT_EQ(keys.posted(),
              (std::vector<std::string>{"ctrl+v", "ctrl+shift+v", "ctrl+v", "shift+insert"}));
}

// xterm pastes its text selection, which otherwise holds whatever the user
// selected last: a clip with no text must not make it type that.
TEST_F(PasteboardWriterTest, ShiftInsertGetsTheTextOrTheFilesAsShellWordsAndElseNothing) {
    RunningApplication xterm;
    xterm.windowInstance = "xterm";
    xterm.windowClass = "XTerm";
    writeFile(dir.path() / "Images/A.png", "PNGDATA");
    auto files = clip(ClipKind::file);
    // Two paths, the first with an apostrophe, double quotes and a dollar sign, to exercise shell
    // quoting.
    files.text = "/tmp/it's a \"file\" $HOME.txt\n/tmp/b.txt";
    auto image = clip(ClipKind::image);
    image.imagePath = "Images/A.png";
    auto text = clip(ClipKind::text);
    text.text = "ls -l";
    struct Case {
        const char* name;
        Clip clip;
        std::optional<std::string> offered;  // nothing: not pasted at all
    };
    // Each path is single-quoted and the words joined by a space; an apostrophe closes the quote,
    // adds an escaped one and reopens, so it's becomes it'\''s, while double quotes and $ stay
    // literal inside single quotes.
    const Case cases[] = {
        {"text", text, "ls -l"},
        {"files", files, R"('/tmp/it'\''s a "file" $HOME.txt' '/tmp/b.txt')"},
        {"an image", image, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeds the selection so a case that pastes nothing can be seen to leave it alone.
        pasteboard.writeTextSelection("selected before");
        writer.write(c.clip, store);
        FakeKeySender keys;
        // canPasteInto answers beforehand what the send then does: true exactly when something is
        // offered.
        EXPECT_EQ(writer.canPasteInto(xterm), c.offered.has_value());
        EXPECT_EQ(writer.sendPasteKeystroke(keys, xterm, ownProcessID).get(),
                  c.offered.has_value());
        EXPECT_EQ(pasteboard.textSelection(), c.offered.value_or("selected before"));
        EXPECT_EQ(keys.posted().size(), c.offered ? 1u : 0u);
        // Without a target window the paste is allowed in every case, image included.
        EXPECT_TRUE(writer.canPasteInto(std::nullopt));
    }
}

// The window the keys were meant for closed while they waited for the user's
// modifiers: they would paste into whichever window has the focus now.
TEST_F(PasteboardWriterTest, PasteKeystrokeIsNotSentOnceItsTargetIsNoLongerInFront) {
    test::FakeWorkspace workspace;
    // An editor window whose process ID, 42, differs from the writer's own.
    const auto target = workspace.application("org.gnome.TextEditor", "Text Editor", 42);
    writer.write(clip(ClipKind::text), store);
    FakeKeySender keys;
    // With the window still in front, the keys go out.
    EXPECT_TRUE(writer.sendPasteKeystroke(keys, target, ownProcessID).get());
    // While the send waits, another window comes to the front; the send must return false and the
    // fake records "not sent" instead of a key.
    keys.whileWaiting = [&] { workspace.setWindowInFront(target.window + 1); };
    EXPECT_FALSE(writer.sendPasteKeystroke(keys, target, ownProcessID).get());
    EXPECT_EQ(keys.posted(), (std::vector<std::string>{"ctrl+v", "not sent"}));
}

TEST_F(PasteboardWriterTest, PasteKeystrokeIsPostedOnceAndAFailureIsPassedOn) {
    for (const bool delivered : {true, false}) {
        FakeKeySender keys;
        // answer is what the fake key sender reports for the posted keys; the writer must pass it
        // on and post exactly once, with no retry on failure.
        keys.answer = delivered;
        EXPECT_EQ(writer.sendPasteKeystroke(keys, std::nullopt, ownProcessID).get(), delivered);
        EXPECT_EQ(keys.posted().size(), 1u);
    }
}

}  // namespace
}  // namespace quillark
