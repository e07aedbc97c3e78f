// Whatever this program holds on a selection, other programs' requests for it
// are answered and never bring the program down, however they are formed.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/common/SelectableTextView.h"
#include "x11/X11Gauges.h"
#include "x11/X11Model.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

using test::Child;
using test::runToEnd;
using test::selectionAs;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

class X11SelectionServerTest : public ::testing::Test, protected test::X11Model {
  protected:
    // What the requestor program printed for `count` requests of `kind`.
    static QByteArray ask(const QString& selection, const QString& kind, int count) {
        return runToEnd(SELECTION_REQUESTOR, {selection.toUpper(), kind, QString::number(count)});
    }

    // Takes the snapshot of what another program offers and puts it back
    // as a paste does, once the pasteboard has read that copy.
    void snapshotAndRestore(std::int64_t changesBefore) {
        ASSERT_TRUE(waitUntil([&] { return platform.pasteboard.changeCount() > changesBefore; }));
        const auto saved = test::snapshotOf(platform.pasteboard);
        ASSERT_TRUE(saved);
        platform.pasteboard.restore(*saved);
    }

    // Puts back `bytes` as application/x-large, as a paste puts back what the
    // clipboard held before it. Built here rather than read from an owner: a
    // read for a paste is cut short after a moment, and what is tested is how
    // the put-back is served.
    void restoreLarge(const std::string& bytes) {
        platform.pasteboard.restore({PasteboardItem{{{"application/x-large", bytes}}}});
    }

    // A requestor reading `target` from the clipboard into a file of its
    // own; it prints what it got.
    std::unique_ptr<Child> read(const QString& target, int abandonAfter = -1) {
        const auto file = data.path() / ("read" + std::to_string(++reads_));
        QStringList arguments{target, QString::fromStdString(file.string())};
        if (abandonAfter >= 0) {
            arguments << QString::number(abandonAfter);
        }
        files_.push_back(file);
        return std::make_unique<Child>(TARGET_READER, arguments);
    }
    // The bytes the `n`th requestor (from 1) read.
    std::string bytesRead(int n) const {
        std::ifstream in(files_.at(static_cast<std::size_t>(n - 1)), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    int reads_ = 0;
    std::vector<std::filesystem::path> files_;
};

TEST_F(X11SelectionServerTest, MalformedMultipleRequestsAreRefusedWhateverWeOwn) {
    QLineEdit field;
    struct State {
        const char* name;
        QString selection;
        QByteArray text;
        std::function<void()> take;
    };
    const State states[] = {
        {"a clipboard given back after a paste", "clipboard", "what the user had copied",
         [&] {
             const auto changes = platform.pasteboard.changeCount();
             const auto xclip = copy("what the user had copied");
             ASSERT_TRUE(waitUntil([&] { return platform.pasteboard.changeCount() > changes; }));
             const auto saved = test::snapshotOf(platform.pasteboard);
             ASSERT_TRUE(saved);
             platform.pasteboard.restore(*saved);
         }},
        {"a clip copied from the tray menu or the library", "clipboard", "copied from the library",
         [&] {
             Clip clip;
             clip.kind = ClipKind::text;
             clip.text = "copied from the library";
             model->copyClips({clip});
         }},
        {"a copy in a text field of ours", "clipboard", "typed in our own field",
         [&] {
             field.setText("typed in our own field");
             field.selectAll();
             field.copy();
         }},
        {"a selection in a text field of ours", "primary", "selected in our own field",
         [&] {
             QGuiApplication::clipboard()->setText("selected in our own field",
                                                   QClipboard::Selection);
         }},
        {"the text selection offered to a terminal", "primary", "for the terminal",
         [&] { platform.pasteboard.writeTextSelection("for the terminal"); }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.take();
        ASSERT_TRUE(
            waitUntil([&] { return selectionAs(state.selection, "UTF8_STRING") == state.text; }));
        struct Case {
            const char* kind;
            int count;
        };
        // Two thousand odd lists brought Qt's own answer down nearly every time.
        for (const Case c :
             {Case{"odd", 2000}, Case{"bytes", 100}, Case{"unset", 100}, Case{"none", 100}}) {
            SCOPED_TRACE(c.kind);
            EXPECT_EQ(ask(state.selection, c.kind, c.count).toStdString(),
                      "refused=" + std::to_string(c.count) + " answered=0 timeouts=0\n");
        }
        // A well-formed request is answered pair by pair, the unknown one refused.
        EXPECT_EQ(ask(state.selection, "valid", 1).toStdString(),
                  "refused=0 answered=1 timeouts=0\nA=" + state.text.toStdString() + "\nC=none\n");
        EXPECT_EQ(selectionAs(state.selection, "UTF8_STRING"), state.text);
    }
}

// Targets whose reply is not 8-bit data typed with the target's own name
// come back as the owner sent them, type, unit and bytes.
TEST_F(X11SelectionServerTest, TargetsPutBackKeepTheOwnersTypeUnitAndBytes) {
    const std::string text = "東京 🙂";
    // 東京 in JIS X 0208, between the escapes that select it and ASCII again.
    const std::string compound = "\x1b$(BEl5~\x1b(B :)";
    // PRIMARY, STRING and ATOM: atoms every server numbers alike.
    const std::uint32_t atoms[] = {1, 31, 4};
    const std::string atomBytes(reinterpret_cast<const char*>(atoms), sizeof atoms);
    struct Case {
        QString target;
        std::string type;
        int bits;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF8_STRING", "UTF8_STRING", 8, text},
        {"TEXT", "UTF8_STRING", 8, text},
        {"COMPOUND_TEXT", "COMPOUND_TEXT", 8, compound},
        {"ATOM", "ATOM", 32, atomBytes},
    };
    std::vector<std::pair<std::string, std::string>> formats;
    QStringList options;
    for (const Case& c : cases) {
        formats.emplace_back(c.target.toStdString(), c.bytes);
        options << "--typed" << c.target << QString::fromStdString(c.type)
                << QString::number(c.bits);
    }
    const auto changes = platform.pasteboard.changeCount();
    auto owner = test::startOwner(RAW_OWNER, data.path(), formats, options);
    snapshotAndRestore(changes);
    owner->stop();

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const auto reader = read(c.target);
        ASSERT_TRUE(waitUntil([&] { return reader->finished(); }));
        EXPECT_EQ(reader->output().toStdString(),
                  "type=" + c.type + " format=" + std::to_string(c.bits) +
                      " bytes=" + std::to_string(c.bytes.size()) + " pieces=0\n");
        EXPECT_EQ(bytesRead(++n), c.bytes);
    }
}

// A restored format too large for one request goes in pieces, to several
// requestors at once, and one that stops taking them holds up no other.
TEST_F(X11SelectionServerTest, ALargeFormatPutBackIsSentInPiecesToEveryRequestor) {
    std::string large(20 * 1024 * 1024 + 3, '\0');
    std::mt19937 random(11);
    for (char& byte : large) {
        byte = static_cast<char>(random());
    }
    restoreLarge(large);

    const std::string whole =
        "type=application/x-large format=8 bytes=" + std::to_string(large.size()) + " pieces=";
    const auto quitter = read("application/x-large", 2);
    ASSERT_TRUE(waitUntil([&] { return quitter->hasLine("abandoned"); }));
    std::vector<std::unique_ptr<Child>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(read("application/x-large"));
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(waitUntil([&] { return readers[i]->finished(); }));
        EXPECT_TRUE(readers[i]->output().startsWith(QByteArray::fromStdString(whole)))
            << readers[i]->output().toStdString();
        EXPECT_FALSE(readers[i]->output().endsWith("pieces=0\n"));
        EXPECT_TRUE(bytesRead(i + 2) == large) << bytesRead(i + 2).size() << " bytes read";
    }
    // Whoever asks later, the requestor that gave up still waiting, too.
    EXPECT_TRUE(runToEnd(TARGET_READER, {"application/x-large", "/dev/null"})
                    .startsWith(QByteArray::fromStdString(whole)));
    EXPECT_EQ(selectionAs("clipboard", "application/x-large").toStdString(), large);
}

// Requestors that take a piece and leave at once: their deletion may be
// answered after their window is gone.
TEST_F(X11SelectionServerTest, RequestorsLeavingMidTransferHoldUpNothing) {
    const std::string large(2 * 1024 * 1024, 'q');
    restoreLarge(large);

    std::vector<std::unique_ptr<Child>> leaving;
    for (int i = 0; i < 20; ++i) {
        leaving.push_back(std::make_unique<Child>(
            TARGET_READER, QStringList{"application/x-large", "/dev/null", "1", "exit"}));
    }
    for (const auto& child : leaving) {
        ASSERT_TRUE(waitUntil([&] { return child->finished(); }));
    }
    EXPECT_EQ(selectionAs("clipboard", "application/x-large").toStdString(), large);
}

// Requestors that get the protocol wrong: one that names no property, floods
// of requests answered all at once, and windows gone before their answer.
TEST_F(X11SelectionServerTest, CarelessRequestorsAreAnsweredAndHoldUpNoOneElse) {
    const std::string large(2 * 1024 * 1024, 'v');
    restoreLarge(large);
    const auto careless = [](const QString& mode, const QString& target, int count) {
        return runToEnd(CARELESS_REQUESTOR, {mode, target, QString::number(count)}).toStdString();
    };

    // Asked for from windows that are gone before the answer: no transfer
    // waits for them, so a requestor that stays is given the format.
    EXPECT_EQ(careless("vanish", "application/x-large", 100), "sent\n");
    const QByteArray read = selectionAs("clipboard", "application/x-large");
    EXPECT_TRUE(read.toStdString() == large) << read.size() << " bytes read";
    // Into the property named after the target, in pieces too.
    EXPECT_EQ(careless("obsolete", "application/x-large", 1),
              "bytes=" + std::to_string(large.size()) + "\n");
    EXPECT_EQ(careless("obsolete", "TARGETS", 1), "bytes=" + std::to_string(4 * 5) + "\n");
    // Every request of a flood is answered or refused, a slice at a time:
    // for what the pasteboard wrote too, which Qt answered all at once,
    // copying the format for each (seconds for 5,000 requests of 200 KB).
    for (const bool written : {false, true}) {
        if (written) {
            platform.pasteboard.write({PasteboardItem{
                {{std::string(PasteboardType::string), std::string(200'000, 'w')}}}});
        }
        for (const char* target : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain"}) {
            SCOPED_TRACE(std::string(target) + (written ? " written" : " put back"));
            test::GapMeter gaps;
            const std::string said = careless("spam", target, 5000);
            EXPECT_NE(said.find("missing=0"), std::string::npos) << said;
            EXPECT_LT(gaps.longestMs(), 1000);
        }
    }
}

// A program that asks for a large format again and again and takes no piece
// holds every transfer there is room for; the next program to ask still gets
// the whole format, at once rather than once the holder's transfers idle out.
TEST_F(X11SelectionServerTest, OneProgramHoldingEveryTransferLeavesRoomForTheNext) {
    const std::string large(2 * 1024 * 1024, 'h');
    restoreLarge(large);
    Child holder(CARELESS_REQUESTOR, {"hold", "application/x-large", "40"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return holder.hasLineStartingWith("pieces="); }));
    // Its own transfers are not taken from one another.
    EXPECT_EQ(holder.output().toStdString(), "pieces=32 refused=8\n");

    // Two at once, each a program of its own.
    const auto first = read("application/x-large");
    const auto second = read("application/x-large");
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const auto& reader = i == 1 ? first : second;
        ASSERT_TRUE(waitUntil([&] { return reader->finished(); }));
        EXPECT_TRUE(reader->output().startsWith("type=application/x-large format=8 bytes=" +
                                                QByteArray::number(2 * 1024 * 1024)))
            << reader->output().toStdString();
        EXPECT_TRUE(bytesRead(i) == large);
    }
}

// What a text field or text view of ours puts on a selection is answered as
// the pasteboard's own writes are: a flood of requests a slice at a time
// (Qt answered them all at once, holding the GUI thread for seconds),
// requestors gone before their transfer holding up no one, and every text
// form giving what was copied. Pasting it back into our own fields still
// takes Qt's own copy.
TEST_F(X11SelectionServerTest, CopiesInOurOwnWidgetsAreAnsweredAsCopiedAndHoldUpNoOneElse) {
    // Larger than one request, so it goes in pieces; not all of it Latin-1.
    QString large;
    for (int i = 0; large.size() < 300'000; ++i) {
        large += QString::fromUtf8("naïve café line %1 — ok\n").arg(i);
    }
    const QString small = QString::fromUtf8("a short naïve preview");
    QLineEdit field;
    field.setMaxLength(static_cast<int>(large.size()));
    const std::string shortText = small.toStdString();
    ui::SelectableTextView preview(shortText);
    struct Case {
        const char* name;
        QString selection;
        QString text;
        std::function<void()> copy;
        // Formats besides the text's, listed in TARGETS.
        std::vector<std::string> alsoListed;
    };
    const Case cases[] = {
        {"Ctrl+C in a text field",
         "clipboard",
         large,
         [&] {
             field.setText(large);
             field.selectAll();
             field.copy();
         },
         {}},
        // A text field puts its selection on PRIMARY as this does.
        {"a selection in a text field",
         "primary",
         large,
         [&] { QGuiApplication::clipboard()->setText(large, QClipboard::Selection); },
         {}},
        {"Ctrl+C in a clip's preview",
         "clipboard",
         small,
         [&] {
             preview.resize(400, 200);
             preview.show();
             ASSERT_TRUE(waitUntil([&] { return preview.isComplete(); }));
             preview.selectAll();
             preview.copy();
         },
         {"text/html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.copy();
        const QByteArray utf8 = c.text.toUtf8();
        const QString upper = c.selection.toUpper();

        test::GapMeter gaps;
        const std::string said =
            runToEnd(CARELESS_REQUESTOR, {"spam", "UTF8_STRING", "5000", upper}).toStdString();
        EXPECT_NE(said.find("missing=0"), std::string::npos) << said;
        EXPECT_LT(gaps.longestMs(), 1000);
        EXPECT_EQ(runToEnd(CARELESS_REQUESTOR, {"vanish", "UTF8_STRING", "100", upper}), "sent\n");

        for (const char* target : {"UTF8_STRING", "TEXT", "text/plain"}) {
            SCOPED_TRACE(target);
            EXPECT_TRUE(selectionAs(c.selection, target) == utf8);
        }
        EXPECT_TRUE(selectionAs(c.selection, "STRING") == c.text.toLatin1());
        const QByteArray targets = selectionAs(c.selection, "TARGETS");
        for (const std::string& format : c.alsoListed) {
            EXPECT_TRUE(targets.split('\n').contains(QByteArray::fromStdString(format)))
                << targets.toStdString();
        }

        const QClipboard::Mode mode =
            c.selection == "primary" ? QClipboard::Selection : QClipboard::Clipboard;
        EXPECT_TRUE(QGuiApplication::clipboard()->text(mode) == c.text);
    }
    QLineEdit pasted;
    pasted.setMaxLength(static_cast<int>(large.size()));
    pasted.paste();
    EXPECT_EQ(pasted.text(), small);
}

// One MULTIPLE request naming a format a thousand times is answered with no
// more than one request's worth: the rest of its pairs are refused.
TEST_F(X11SelectionServerTest, AThousandPairsInOneMultipleCarryNoMoreThanOneAnswer) {
    struct Case {
        std::size_t size;
        const char* said;
    };
    for (const Case c : {Case{250'000, "pairs=1"}, Case{100, "pairs=1024"}}) {
        SCOPED_TRACE(c.size);
        platform.pasteboard.write(
            {PasteboardItem{{{std::string(PasteboardType::string), std::string(c.size, 'm')}}}});
        EXPECT_EQ(ask("clipboard", "many", 3).toStdString(),
                  "refused=0 answered=3 timeouts=0\n" + std::string(c.said) + "\n");
    }
}

// A requestor may name any window for the answer, the root window too,
// whose events this program watches for reasons of its own: a transfer in
// pieces leaves them as they were.
TEST_F(X11SelectionServerTest, ATransferToTheRootWindowLeavesItsEventsToUs) {
    const std::string large(2 * 1024 * 1024, 'r');
    restoreLarge(large);
    xcb_connection_t* c =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto watched = [&] {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr),
            &std::free);
        return reply ? reply->your_event_mask : 0u;
    };
    const std::uint32_t before = watched();
    ASSERT_NE(before & XCB_EVENT_MASK_PROPERTY_CHANGE, 0u);
    EXPECT_EQ(runToEnd(CARELESS_REQUESTOR, {"root", "application/x-large", "1"}).toStdString(),
              "bytes=" + std::to_string(large.size()) + "\n");
    EXPECT_EQ(watched(), before);
}

// Requests for what a copy of ours does not offer, and for the link Qt makes
// of a URI list, are answered a slice at a time too: Qt, answering them
// itself, asked the X server about each unknown target and made each link
// of the whole list again, holding the GUI thread for seconds.
TEST_F(X11SelectionServerTest, RequestsForLinksAndFormatsNotOfferedHoldUpNoOneElse) {
    std::vector<PasteboardItem> files;
    std::string paths;
    for (int i = 0; i < 20'000; ++i) {
        const std::string path = "/tmp/some/folder/file-" + std::to_string(i) + ".txt";
        files.push_back(PasteboardItem{{{std::string(PasteboardType::fileURL), path}}});
        paths += path + "\n";
    }
    files.push_back(PasteboardItem{{{std::string(PasteboardType::string), paths}}});
    platform.pasteboard.write(files);
    for (const char* target : {"text/x-moz-url", "application/x-not-offered", "SAVE_TARGETS"}) {
        SCOPED_TRACE(target);
        test::GapMeter gaps;
        const std::string said =
            runToEnd(CARELESS_REQUESTOR, {"spam", target, "10000"}).toStdString();
        EXPECT_NE(said.find("missing=0"), std::string::npos) << said;
        EXPECT_LT(gaps.longestMs(), 1000);
    }
    const QString link = QString::fromUtf8("file:///tmp/some/folder/file-0.txt\n");
    EXPECT_EQ(selectionAs("clipboard", "text/x-moz-url"),
              QByteArray(reinterpret_cast<const char*>(link.utf16()), link.size() * 2));
    EXPECT_TRUE(selectionAs("clipboard", "TARGETS").split('\n').contains("text/x-moz-url"));
    EXPECT_EQ(selectionAs("clipboard", "application/x-not-offered"), "");
    EXPECT_EQ(selectionAs("clipboard", "UTF8_STRING").toStdString(), paths);
}

// Requests for a selection this program does not hold come only from a
// program that sends them itself, naming our window: they are refused, a
// slice at a time (Qt wrote a warning for each, holding the GUI thread for
// seconds), and a request for PRIMARY gets nothing of the clipboard's.
TEST_F(X11SelectionServerTest, ForgedRequestsForSelectionsWeDoNotHoldAreRefused) {
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    platform.pasteboard.write(
        {PasteboardItem{{{std::string(PasteboardType::string), "only on the clipboard"}}}});
    ASSERT_TRUE(waitUntil(
        [] { return selectionAs("clipboard", "UTF8_STRING") == "only on the clipboard"; }));
    // The drag-and-drop selection too, while no drag of ours holds it.
    for (const char* selection :
         {"PRIMARY", "SECONDARY", "XdndSelection", "QUILLARK_NO_SUCH_SELECTION"}) {
        SCOPED_TRACE(selection);
        test::GapMeter gaps;
        EXPECT_EQ(runToEnd(CARELESS_REQUESTOR, {"forge", "UTF8_STRING", "10000", selection})
                      .toStdString(),
                  "answered=0 refused=10000 missing=0\n");
        EXPECT_LT(gaps.longestMs(), 1000);
    }
    EXPECT_EQ(
        runToEnd(CARELESS_REQUESTOR, {"forge", "UTF8_STRING", "1", "CLIPBOARD"}).toStdString(),
        "answered=1 refused=0 missing=0\n");
}

}  // namespace
}  // namespace quillark
