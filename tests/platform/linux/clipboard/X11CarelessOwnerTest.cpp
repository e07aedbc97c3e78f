// Owners that get the clipboard protocol wrong, carelessly or on purpose,
// against the Linux pasteboard in a real X session: whatever they do, the
// GUI thread keeps running, memory stays bounded, and the next copy of a
// well-behaved program is recorded. The program's QApplication comes from
// X11PlatformTest.cpp.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "fakes/MemoryLog.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "x11/X11Gauges.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

using test::Child;
using test::waitUntil;
namespace T = PasteboardType;

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

class X11CarelessOwnerTest : public ::testing::Test {
  protected:
    QtPasteboard pasteboard{QGuiApplication::clipboard()};
};

// Each owner's change ends with a log line that says what went wrong, or
// with what could be had of it; the GUI thread never waits for it.
TEST_F(X11CarelessOwnerTest, ProtocolErrorsOfAnOwnerAreLoggedAndTheNextCopyIsRecorded) {
    struct Case {
        const char* mode;
        // What the log says of the change, if anything.
        std::string said;
        // What is recorded of it, if anything.
        std::optional<std::string> text{};
    };
    const Case cases[] = {
        {"targets8", "the list of formats (not a list of atoms)"},
        {"targets16", "the list of formats (not a list of atoms)"},
        {"targetsjunk", "", "careless"},
        {"targetslong", "10 formats (names over 1024 bytes)", "careless"},
        {"targetsincr", "", "careless"},
        {"wrongtype", "UTF8_STRING (not 8-bit text)"},
        {"gone", "UTF8_STRING (gone or changed before it was taken)"},
        {"incrstall", "UTF8_STRING (not in time)"},
        {"incrzero", "", ""},
        {"increndless", "the format UTF8_STRING is over 50000000 bytes"},
        {"incrburst", "", repeated("careless", 2000)},
        {"incrdies", "its owner went away before it was read"},
        {"incrgone", "its owner went away before it was read"},
        {"incrhuge", "the format UTF8_STRING is over 50000000 bytes"},
        {"elsewhere", "UTF8_STRING (not in time)"},
    };
    test::MemoryLog log;
    pasteboard.setLogger(Logger(log, LogCategory::capture));
    const auto logged = [&](const std::string& said) {
        const auto entries = log.entries();
        return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& entry) {
            return entry.message.find(said) != std::string::npos;
        });
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        log.clear();
        test::resetPeakMemory();
        const std::int64_t memoryBefore = test::peakMemory();
        test::GapMeter gaps;
        const auto before = pasteboard.changeCount();
        Child owner(CARELESS_OWNER, {c.mode}, QByteArray(), false);
        if (c.text) {
            ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }));
            EXPECT_EQ(pasteboard.data(T::string), c.text);
        }
        if (!c.said.empty()) {
            EXPECT_TRUE(waitUntil([&] { return logged(c.said); })) << [&] {
                std::string all;
                for (const auto& entry : log.entries()) {
                    all += entry.message + "\n";
                }
                return all;
            }();
        }
        const std::string text = "a normal copy " + std::to_string(++round);
        Child xclip("xclip", {"-quiet", "-selection", "clipboard", "-i"}, QByteArray(text.c_str()));
        ASSERT_TRUE(waitUntil([&] { return pasteboard.data(T::string) == text; }));
        EXPECT_LT(gaps.longestMs(), 1000);
        // One format's limit, and what it takes to read it in pieces.
        EXPECT_LT(test::peakMemory() - memoryBefore, std::int64_t{120'000'000});
    }
}

// An owner that never answers, or stalls mid-transfer, holds up no copy made
// after it: its read is given up the moment the newer copy takes the
// clipboard (not when its time runs out), counted as one change not read.
TEST_F(X11CarelessOwnerTest, ACopyMadeWhileAnOwnerNeverAnswersIsReadAtOnce) {
    struct Case {
        QString program;
        QString mode;
    };
    const Case cases[] = {{HOSTILE_OWNER, "silent"}, {CARELESS_OWNER, "incrstall"}};
    test::MemoryLog log;
    pasteboard.setLogger(Logger(log, LogCategory::capture));
    int handled = 0;
    pasteboard.notifyChanges([&] { ++handled; });
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        log.clear();
        handled = 0;
        const auto owners = pasteboard.ownerChangeCount();
        Child stuck(c.program, {c.mode}, QByteArray(), false);
        ASSERT_TRUE(waitUntil([&] { return stuck.hasLine("ready"); }));
        ASSERT_TRUE(waitUntil([&] { return pasteboard.ownerChangeCount() > owners; }));
        test::GapMeter gaps;
        const std::string text = "right after " + std::to_string(++round);
        Child xclip("xclip", {"-quiet", "-selection", "clipboard", "-i"},
                    QByteArray::fromStdString(text));
        ASSERT_TRUE(waitUntil([&] { return pasteboard.data(T::string) == text; }));
        EXPECT_EQ(handled, 1);
        EXPECT_LT(gaps.longestMs(), 1000);
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.front().message,
                  "Clipboard change not read: another copy replaced it before it was read");
    }
}

// An owner that takes and drops the clipboard (and the text selection) as
// fast as the server lets it: its comings and goings are no changes to
// handle, say so in one line, and the copy it leaves last is recorded. Also
// when its window holds 50,000 others, which made each change's look-up of
// the program behind it take a large answer: the reader, asking for each
// (also those a later change already replaced), took over a minute to reach
// the last copy.
TEST_F(X11CarelessOwnerTest, AFloodOfOwnersIsOneLineInTheLogAndItsLastCopyIsRecorded) {
    test::MemoryLog log;
    pasteboard.setLogger(Logger(log, LogCategory::capture));
    int handled = 0;
    pasteboard.notifyChanges([&] { ++handled; });
    for (const char* children : {"0", "50000"}) {
        SCOPED_TRACE(children);
        log.clear();
        handled = 0;
        test::resetPeakMemory();
        const std::int64_t memoryBefore = test::peakMemory();
        test::GapMeter gaps;
        const std::string last = std::string("the last copy with ") + children;
        Child owner(CARELESS_OWNER, {"flood", "20000", QString::fromStdString(last), children},
                    QByteArray(), false);
        // The X server's own share of the large case takes seconds.
        ASSERT_TRUE(
            waitUntil([&] { return pasteboard.data(T::string) == last; }, std::chrono::seconds(60)))
            << owner.output().toStdString();
        EXPECT_LT(gaps.longestMs(), 1000);
        EXPECT_EQ(handled, 1);
        const auto entries = log.entries();
        ASSERT_LE(entries.size(), 2u);
        EXPECT_EQ(entries.front().message.rfind("Clipboard change not read: ", 0), 0u);
        if (entries.size() == 2) {
            EXPECT_NE(entries.back().message.find("more clipboard changes not read"),
                      std::string::npos);
        }
        EXPECT_LT(test::peakMemory() - memoryBefore, std::int64_t{50'000'000});
    }
}

}  // namespace
}  // namespace quillark
