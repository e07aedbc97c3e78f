// The Linux pasteboard, workspace and key sender against a real X server,
// with other programs (xclip, a helper process) on the other end.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "capture/PasteboardWriter.h"
#include "fakes/FakeClock.h"
#include "fakes/MemoryLog.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/shell/XTestKeySender.h"
#include "platform/linux/shell/XcbWorkspace.h"
#include "platform/linux/system/SystemClock.h"
#include "support/TempDir.h"
#include "x11/X11Gauges.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

using test::Child;
using test::runToEnd;
using test::waitUntil;
namespace T = PasteboardType;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

QByteArray clipboardAs(const char* type) {
    return runToEnd("xclip", {"-o", "-selection", "clipboard", "-t", type});
}

std::unique_ptr<Child> startTarget() {
    auto target = std::make_unique<Child>(X11_HELPER, QStringList{"target"}, QByteArray(), false);
    EXPECT_TRUE(waitUntil([&] { return target->hasLineStartingWith("ready"); }))
        << target->output().toStdString();
    return target;
}

// Holds Alt down; the key goes up again when the result is dropped, whatever
// the test did, so the tests after it start with no key held.
std::shared_ptr<void> holdAlt() {
    EXPECT_TRUE(runToEnd("xdotool", {"keydown", "alt"}).isEmpty());
    return {nullptr, [](void*) { runToEnd("xdotool", {"keyup", "alt"}); }};
}

// Lets the sender's polls pass until its keystroke is sent or given up.
bool pollUntilSent(test::FakeClock& clock, std::future<bool>& posted) {
    return waitUntil([&] {
        if (clock.sleepers() == 1) {
            clock.advance(XTestKeySender::pollInterval);
        }
        return posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

class X11PlatformTest : public ::testing::Test {
  protected:
    QtPasteboard pasteboard{QGuiApplication::clipboard()};
};

TEST_F(X11PlatformTest, ReadsAnOutsideCopyAtOnceAndShowsNothingOnceTheOwnerExits) {
    int changes = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &pasteboard,
                     [&] { ++changes; });
    const auto before = pasteboard.changeCount();
    Child xclip("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "hello from xclip");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == before + 1; }));
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{std::string(T::string)});
    EXPECT_EQ(pasteboard.data(T::string), "hello from xclip");
    const auto snapshot = test::snapshotOf(pasteboard);
    ASSERT_TRUE(snapshot);
    for (const auto& item : *snapshot) {
        for (const auto& entry : item.entries) {
            EXPECT_NE(entry.type, "TARGETS");
        }
    }

    const int seen = changes;
    xclip.stop();
    ASSERT_TRUE(waitUntil([&] { return changes > seen; }));  // Qt saw the clipboard go empty
    // Not a change, but what the owner took along is gone: a restore of this
    // snapshot cannot bring a withdrawn secret back.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_TRUE(pasteboard.types().empty());
    EXPECT_EQ(pasteboard.data(T::string), std::nullopt);
    EXPECT_EQ(test::snapshotOf(pasteboard), PasteboardSnapshot{});
}

TEST_F(X11PlatformTest, HostileOwnersNeitherStallTheGuiThreadNorBlockTheNextCopy) {
    test::TempDir dir;
    const auto flood = dir.path() / "flood";
    std::ofstream(flood).close();
    std::filesystem::resize_file(flood, 200'000'000);  // sparse: no disk used

    test::MemoryLog log;
    pasteboard.setLogger(Logger(log, LogCategory::capture));
    const auto linesLeavingOut = [&] {
        const auto entries = log.entries();
        return std::count_if(entries.begin(), entries.end(), [](const LogEntry& entry) {
            return entry.message.find("without some of its formats") != std::string::npos;
        });
    };
    struct Owner {
        const char* name;
        QString program;
        QStringList arguments;
        // Whether a snapshot must say in the log that the limits left formats
        // out (at most one line, always). xclip, once a transfer of its was
        // given up, answers the list of formats with nothing at all.
        bool saysItLeftOut;
    };
    const std::vector<Owner> owners = {
        {"never answers", HOSTILE_OWNER, {"silent"}, true},
        {"lists twenty formats and sends none", HOSTILE_OWNER, {"lister"}, true},
        {"offers 200 MB of text",
         "xclip",
         {"-quiet", "-selection", "clipboard", "-i", QString::fromStdString(flood.string())},
         false},
    };
    int round = 0;
    for (const Owner& owner : owners) {
        SCOPED_TRACE(owner.name);
        test::resetPeakMemory();
        const std::int64_t memoryBefore = test::peakMemory();
        test::GapMeter gaps;
        const auto before = pasteboard.changeCount();
        Child hostile(owner.program, owner.arguments, QByteArray(), false);
        // The change is taken for one once its reading ends, with nothing of it kept.
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }));
        EXPECT_EQ(pasteboard.data(T::string), std::nullopt);
        log.clear();
        EXPECT_EQ(test::snapshotOf(pasteboard), PasteboardSnapshot{});
        EXPECT_LE(linesLeavingOut(), 1);
        if (owner.saysItLeftOut) {
            EXPECT_EQ(linesLeavingOut(), 1);
        }

        const std::string text = "a normal copy " + std::to_string(++round);
        Child xclip("xclip", {"-quiet", "-selection", "clipboard", "-i"}, QByteArray(text.c_str()));
        ASSERT_TRUE(waitUntil([&] { return pasteboard.data(T::string) == text; }));
        EXPECT_LT(gaps.longestMs(), 1000);
        EXPECT_LT(test::peakMemory() - memoryBefore, std::int64_t{200'000'000});
    }
}

TEST_F(X11PlatformTest, ASnapshotReadAheadIsHandedOverAtOnceWithTheTextBeforeASlowFormat) {
    test::TempDir dir;
    const auto owner =
        test::startOwner(RAW_OWNER, dir.path(), {{"image/png", "png"}, {"UTF8_STRING", "the text"}},
                         {"--delay", "image/png", "2500"});
    test::MemoryLog log;
    pasteboard.setLogger(Logger(log, LogCategory::capture));
    // The panel is shown: the clipboard is read ahead, which asks for the
    // slow image only once the text is in.
    pasteboard.readAhead(true);
    ASSERT_TRUE(waitUntil([&] { return owner->output().count("asked image/png") >= 2; }));
    // Return closes the panel, then asks for the snapshot: the one read ahead
    // is handed over with what it has, the owner is not waited for.
    pasteboard.readAhead(false);
    const auto snapshot = test::snapshotOf(pasteboard);
    EXPECT_TRUE(log.contains(LogLevel::info,
                             "The clipboard is put back after a paste without some of its formats: "
                             "image/png (not read before the paste)"));
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 1u);
    // The image capture had in hand stands in for the one not read in time.
    EXPECT_EQ(snapshot->front().entries,
              (std::vector<PasteboardEntry>{{"image/png", "png"}, {"UTF8_STRING", "the text"}}));
}

// A Latin-1 text offered only as STRING comes back as it was sent, and this
// program's own fields paste it as the same text.
TEST_F(X11PlatformTest, ALatin1TextPutBackIsTheOwnersAndReadsAsTheSameTextHere) {
    test::TempDir dir;
    const auto before = pasteboard.changeCount();
    const auto owner = test::startOwner(RAW_OWNER, dir.path(), {{"STRING", "caf\xE9 cr\xE8me"}});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }));
    const auto saved = test::snapshotOf(pasteboard);
    ASSERT_TRUE(saved);
    pasteboard.write({PasteboardItem{{{std::string(T::string), "the clip"}}}});
    pasteboard.restore(*saved);
    EXPECT_EQ(clipboardAs("STRING").toStdString(), "caf\xE9 cr\xE8me");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "café crème");
}

TEST_F(X11PlatformTest, MapsTheTypesOfOtherPrograms) {
    test::TempDir dir;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
        return QString::fromStdString((dir.path() / name).string());
    };
    const auto before = pasteboard.changeCount();
    Child owner(
        X11_HELPER,
        {"own", "text/uri-list", write("uris", "file:///tmp/a%20b.txt\r\nhttps://example.com/\r\n"),
         "x-kde-passwordManagerHint", write("hint", "secret"), "text/rtf",
         write("rtf", "{\\rtf1 x}")},
        QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }));
    const auto types = pasteboard.types();
    for (const std::string_view expected :
         {T::fileURL, T::url, std::string_view("x-kde-passwordManagerHint"), T::rtf}) {
        EXPECT_NE(std::find(types.begin(), types.end(), expected), types.end()) << expected;
    }
    EXPECT_EQ(pasteboard.filePaths(), std::vector<std::string>{"/tmp/a b.txt"});
    EXPECT_EQ(pasteboard.data(T::url), "https://example.com/");
    // Listed for the skip rules, never read: no format the capture has no use for is fetched.
    EXPECT_EQ(pasteboard.data("x-kde-passwordManagerHint"), std::nullopt);
    EXPECT_EQ(pasteboard.data(T::rtf), "{\\rtf1 x}");
}

TEST_F(X11PlatformTest, WhatTheWriterPutsThereIsReadByOthersAndIsOurOwn) {
    test::TempDir dir;
    ImageStore store(dir.path(), nullptr);
    std::filesystem::create_directories(dir.path() / "Images");
    const std::string png = "\x89PNG\r\n\x1a\nnot really";
    std::ofstream(dir.path() / "Images/P.png", std::ios::binary) << png;
    const std::string file = (dir.path() / "a b.txt").string();
    std::ofstream(file) << "x";

    PasteboardWriter writer(pasteboard);
    const auto check = [&](const Clip& clip,
                           std::vector<std::pair<const char*, std::string>> reads) {
        writer.write(clip, store);
        const QByteArray targets = clipboardAs("TARGETS");
        for (const auto& [type, bytes] : reads) {
            SCOPED_TRACE(type);
            EXPECT_TRUE(targets.split('\n').contains(type)) << targets.toStdString();
            EXPECT_EQ(clipboardAs(type).toStdString(), bytes);
        }
    };
    Clip text;
    text.kind = ClipKind::text;
    text.text = "plain ✓";
    check(text, {{"text/plain;charset=utf-8", "plain ✓"},
                 {"text/plain", "plain ✓"},
                 {"UTF8_STRING", "plain ✓"}});
    Clip rtf;
    rtf.kind = ClipKind::rtf;
    rtf.text = "rich";
    rtf.rtfData = std::vector<std::uint8_t>{'{', 'r', '}'};
    check(rtf, {{"text/rtf", "{r}"}, {"application/rtf", "{r}"}, {"text/plain", "rich"}});
    Clip html;
    html.kind = ClipKind::rtf;
    html.text = "bold";
    html.htmlData = std::vector<std::uint8_t>{'<', 'b', '>', 'b', 'o', 'l', 'd'};
    check(html, {{"text/html", "<b>bold"}, {"text/plain", "bold"}});
    Clip url;
    url.kind = ClipKind::url;
    url.url = "https://example.com/x";
    check(url, {{"text/uri-list", "https://example.com/x\r\n"},
                {"text/plain", "https://example.com/x"}});
    Clip image;
    image.kind = ClipKind::image;
    image.imagePath = "Images/P.png";
    check(image, {{"image/png", png}});
    Clip files;
    files.kind = ClipKind::file;
    files.text = file;
    const std::string uri = "file://" + (dir.path() / "a%20b.txt").string();
    // GNOME's file managers read only their own format; editors and terminals the paths.
    check(files, {{"x-special/gnome-copied-files", "copy\n" + uri},
                  {"text/uri-list", uri + "\r\n"},
                  {"UTF8_STRING", file}});
    files.imagePath = "Images/P.png";
    check(files, {{"x-special/gnome-copied-files", "copy\n" + uri},
                  {"text/uri-list", uri + "\r\n"},
                  {"image/png", png}});

    // Reading our own clipboard made no change of anyone else's.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(writer.isOwnChange(pasteboard.changeCount()));

    // The user's clipboard comes back whole after a paste.
    Child xclip("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "the user's own");
    ASSERT_TRUE(waitUntil([&] { return !writer.isOwnChange(pasteboard.changeCount()); }));
    const auto saved = test::snapshotOf(pasteboard);
    ASSERT_TRUE(saved);
    writer.write(text, store);
    writer.restore(*saved);
    // In the one text format xclip offers, and in no other.
    EXPECT_EQ(clipboardAs("UTF8_STRING").toStdString(), "the user's own");
    EXPECT_EQ(clipboardAs("text/plain").toStdString(), "");
    EXPECT_TRUE(writer.isOwnChange(pasteboard.changeCount()));
}

TEST_F(X11PlatformTest, NamesTheFrontmostApplicationByItsDesktopFile) {
    test::TempDir apps;
    std::ofstream(apps.path() / "org.example.QuillarkHelper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Quillark Test Helper\n"
           "StartupWMClass=quillark-test-helper\nExec=x11_helper\n";
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    XcbWorkspace workspace(x11->connection(), DesktopEntryIndex({apps.path()}));
    XcbWorkspace bare(x11->connection(), DesktopEntryIndex({}));

    const auto target = startTarget();
    ASSERT_TRUE(waitUntil([&] {
        const auto app = workspace.frontmostApplication();
        return app && app->processID == target->pid();
    }));
    const auto app = [&](std::string id, std::string name) {
        RunningApplication expected;
        expected.bundleID = std::move(id);
        expected.name = std::move(name);
        expected.processID = static_cast<int>(target->pid());
        return expected;
    };
    EXPECT_EQ(workspace.frontmostApplication(),
              app("org.example.QuillarkHelper", "Quillark Test Helper"));
    EXPECT_EQ(bare.frontmostApplication(), app("quillark-test-helper", "quillark-test-helper"));
}

TEST_F(X11PlatformTest, CtrlVReachesTheFocusedWindowOfAnotherProgram) {
    test::MemoryLog log;
    SystemClock clock;
    XTestKeySender keys(clock, Logger(log, LogCategory::app));
    const auto target = startTarget();
    pasteboard.write({PasteboardItem{{{std::string(T::string), "PASTED-BY-XTEST"}}}});
    auto posted = keys.sendPaste(PasteKeys::controlV, [] { return PasteMoment::now; });
    ASSERT_TRUE(waitUntil([&] { return target->hasLine("text:PASTED-BY-XTEST"); }))
        << target->output().toStdString();
    EXPECT_TRUE(posted.get());
}

TEST_F(X11PlatformTest, CtrlVWaitsUntilTheUserLetsGoOfAlt) {
    test::MemoryLog log;
    // The sender's time moves only here, so a slow start of xdotool on a busy
    // machine cannot use up its patience with the held key.
    test::FakeClock clock;
    XTestKeySender keys(clock, Logger(log, LogCategory::app));
    const auto target = startTarget();
    pasteboard.write({PasteboardItem{{{std::string(T::string), "AFTER-ALT"}}}});
    const auto alt = holdAlt();
    auto posted = keys.sendPaste(PasteKeys::controlV, [] { return PasteMoment::now; });
    // Waiting for the key to go up (it would have been Ctrl+Alt+V).
    ASSERT_TRUE(waitUntil([&] { return clock.sleepers() == 1; }));
    EXPECT_EQ(posted.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    runToEnd("xdotool", {"keyup", "alt"});
    ASSERT_TRUE(pollUntilSent(clock, posted));
    EXPECT_TRUE(posted.get());
    ASSERT_TRUE(waitUntil([&] { return target->hasLine("text:AFTER-ALT"); }))
        << target->output().toStdString();
}

// Alt pressed while the keystroke waited for its window would have made the
// paste Ctrl+Alt+V: the key waits for it to go up again.
TEST_F(X11PlatformTest, CtrlVWaitsForAltPressedWhileTheWindowGotTheFocusBack) {
    test::MemoryLog log;
    test::FakeClock clock;
    XTestKeySender keys(clock, Logger(log, LogCategory::app));
    const auto target = startTarget();
    pasteboard.write({PasteboardItem{{{std::string(T::string), "AFTER-FOCUS"}}}});
    std::atomic<PasteMoment> moment{PasteMoment::notYet};
    std::atomic<int> asked{0};
    auto posted = keys.sendPaste(PasteKeys::controlV, [&] {
        ++asked;
        return moment.load();
    });
    ASSERT_TRUE(waitUntil([&] { return clock.sleepers() == 1; }));
    const auto alt = holdAlt();
    const int before = asked.load();
    moment = PasteMoment::now;
    clock.advance(XTestKeySender::pollInterval);
    ASSERT_TRUE(waitUntil([&] { return asked.load() > before && clock.sleepers() == 1; }));
    EXPECT_EQ(posted.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    runToEnd("xdotool", {"keyup", "alt"});
    ASSERT_TRUE(pollUntilSent(clock, posted));
    EXPECT_TRUE(posted.get());
    ASSERT_TRUE(waitUntil([&] { return target->hasLine("text:AFTER-FOCUS"); }))
        << target->output().toStdString();
}

TEST_F(X11PlatformTest, CtrlVIsGivenUpWhenAltIsHeldPastTheWait) {
    test::MemoryLog log;
    test::FakeClock clock;
    XTestKeySender keys(clock, Logger(log, LogCategory::app));
    const auto target = startTarget();
    pasteboard.write({PasteboardItem{{{std::string(T::string), "HELD-TOO-LONG"}}}});
    const auto alt = holdAlt();
    auto given = keys.sendPaste(PasteKeys::controlV, [] { return PasteMoment::now; });
    ASSERT_TRUE(waitUntil([&] { return clock.sleepers() == 1; }));
    clock.advance(XTestKeySender::maxWait);
    ASSERT_TRUE(waitUntil(
        [&] { return given.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(given.get());
    EXPECT_TRUE(
        log.contains(LogLevel::error, "Paste keystroke not sent: modifier keys still held"));

    // Once Alt is up, a second paste types its own text; had the first keystroke been sent,
    // the target would have seen it before.
    runToEnd("xdotool", {"keyup", "alt"});
    pasteboard.write({PasteboardItem{{{std::string(T::string), "AFTER-RELEASE"}}}});
    auto posted = keys.sendPaste(PasteKeys::controlV, [] { return PasteMoment::now; });
    ASSERT_TRUE(pollUntilSent(clock, posted));
    EXPECT_TRUE(posted.get());
    ASSERT_TRUE(waitUntil([&] { return target->hasLine("text:AFTER-RELEASE"); }))
        << target->output().toStdString();
    EXPECT_FALSE(target->output().contains("HELD-TOO-LONG")) << target->output().toStdString();
    EXPECT_FALSE(target->hasLineStartingWith("key:Ctrl+Alt")) << target->output().toStdString();
    EXPECT_TRUE(target->hasLine("key:Ctrl+V")) << target->output().toStdString();
}

}  // namespace
}  // namespace quillark
