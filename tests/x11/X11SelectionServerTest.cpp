// Whatever this program holds on a selection, other programs' requests for it
// are answered and never bring the program down, however they are formed.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "X11Model.h"
#include "X11Support.h"

namespace quillark {
namespace {

using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

QByteArray selectionAs(const QString& selection, const QString& type) {
    return runToEnd("xclip", {"-o", "-selection", selection, "-t", type});
}

class X11SelectionServerTest : public ::testing::Test, protected test::X11Model {
  protected:
    // What the requestor program printed for `count` requests of `kind`.
    static QByteArray ask(const QString& selection, const QString& kind, int count) {
        return runToEnd(SELECTION_REQUESTOR, {selection.toUpper(), kind, QString::number(count)});
    }
};

TEST_F(X11SelectionServerTest, MalformedMultipleRequestsAreRefusedWhateverWeOwn) {
    QLineEdit field;
    struct State {
        const char* name;
        QString selection;
        QByteArray text;
        std::function<void()> take;
        // What a MULTIPLE gets for the text: a copy in a text field is
        // Qt's alone, whose data is never read to answer it.
        bool multipleAnswered = true;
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
         },
         false},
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
        const std::string a = state.multipleAnswered ? state.text.toStdString() : "none";
        EXPECT_EQ(ask(state.selection, "valid", 1).toStdString(),
                  "refused=0 answered=1 timeouts=0\nA=" + a + "\nC=none\n");
        EXPECT_EQ(selectionAs(state.selection, "UTF8_STRING"), state.text);
    }
}

}  // namespace
}  // namespace quillark
