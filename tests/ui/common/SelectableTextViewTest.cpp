// Long texts laid out a part at a time: what the view shows, wraps, copies
// and scrolls to must be what one laid out at once would give.
#include "ui/common/SelectableTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/Grab.h"
#include "support/QtWait.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {
namespace {

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Base64 without a line break.
std::string base64(int length, int seed = 0) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += kDigits[(i * 7 + seed * 13 + i / 5) % 64];
    }
    return text;
}

// Han characters without a line break.
std::string cjk(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += utf8Of(0x4E00 + static_cast<char32_t>((i * 31) % 6000));
    }
    return text;
}

std::string shortLines(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += "row " + std::to_string(i) + "\n";
    }
    return text;
}

// Short lines, a long paragraph closed by a line break, one in another
// script, emoji, and a long last paragraph with no break after it.
std::string mixed() {
    std::string text = shortLines(300);
    text += base64(6'000, 3) + "\n";
    text += "x\n";
    text += cjk(4'000) + "\n";
    for (int i = 0; i < 20; ++i) {
        text += "smile " + utf8Of(0x1F600 + static_cast<char32_t>(i)) + "\n";
    }
    text += "last " + base64(3'000, 5);
    return text;
}

struct Line {
    int block;
    int start;
    int length;
    qreal y;
    qreal height;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
    *out << "{block " << line.block << " at " << line.start << "+" << line.length << " y " << line.y
         << " h " << line.height << "}";
}

// Every laid-out line of `edit`, block by block, up to the first block
// with no layout yet.
std::vector<Line> linesOf(const QPlainTextEdit& edit) {
    std::vector<Line> lines;
    for (QTextBlock block = edit.document()->firstBlock(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout->lineCount() == 0) {
            break;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.push_back({block.blockNumber(), line.textStart(), line.textLength(), line.y(),
                             line.height()});
        }
    }
    return lines;
}

QFont monospaced() {
    return TextStyles::font(TextStyle::body, FontDesign::monospaced);
}

// The same text laid out at once by a plain-text editor set up as the view is.
class Reference {
  public:
    Reference(const QString& text, const QFont& font, int width) {
        edit_.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit_.setFrameShape(QFrame::NoFrame);
        edit_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit_.document()->setDocumentMargin(0);
        edit_.setFont(font);
        edit_.resize(width, 200);
        edit_.show();
        edit_.setPlainText(text);
        QApplication::processEvents();
        for (QTextBlock block = edit_.document()->firstBlock(); block.isValid();
             block = block.next()) {
            height_ += edit_.document()->documentLayout()->blockBoundingRect(block).height();
        }
    }
    std::vector<Line> lines() const { return linesOf(edit_); }
    int height() const { return static_cast<int>(std::ceil(height_)); }

  private:
    QPlainTextEdit edit_;
    qreal height_ = 0;
};

struct Shape {
    const char* name;
    std::string text;
};

std::vector<Shape> shapes() {
    return {{"base64", base64(24'000)},
            {"cjk", cjk(22'000)},
            {"short-lines", shortLines(30'000)},
            {"mixed", mixed()}};
}

// Shown at `width` in `window`, which scrolls it as the preview does: the
// first part is laid out as the view learns its width. The view grows as
// tall as its whole text; a window that tall would paint all of it, in a
// buffer made anew, for every part: seconds for a long text on a busy machine.
void showAt(QScrollArea& window, SelectableTextView& view, int width) {
    view.setFont(monospaced());
    view.resize(width, 40);
    window.setFrameShape(QFrame::NoFrame);
    window.setWidget(&view);  // not resized by the window: its width stays `width`
    window.resize(width, 420);
    window.show();
}

TEST(SelectableTextViewPartsTest, WrapsAsTheTextLaidOutAtOnceWhileGrowingAndWhenDone) {
    for (const Shape& shape : shapes()) {
        QScrollArea window;  // made first, so the view it holds goes first
        SelectableTextView view(shape.text);
        ASSERT_TRUE(view.isLaidOutInParts()) << shape.name;
        showAt(window, view, 360);
        const Reference reference(view.shownText(), monospaced(), 360);
        const std::vector<Line> expected = reference.lines();

        // The start is there and wrapped as it will stay; the rest comes later.
        ASSERT_FALSE(view.isComplete()) << shape.name;
        std::vector<Line> start = linesOf(view);
        ASSERT_GT(start.size(), 10u) << shape.name;
        start.pop_back();  // the empty block the next part goes into, or a paragraph's last line so
                           // far
        EXPECT_TRUE(std::equal(start.begin(), start.end(), expected.begin())) << shape.name;
        EXPECT_LT(view.height(), reference.height()) << shape.name;
        test::grabForReview(view, (std::string("long-text-start-") + shape.name).c_str());

        ASSERT_TRUE(test::waitQt([&] { return view.isComplete(); })) << shape.name;
        EXPECT_EQ(view.toPlainText(), view.shownText()) << shape.name;
        EXPECT_EQ(linesOf(view), expected) << shape.name;
        EXPECT_EQ(view.height(), reference.height()) << shape.name;
    }
}

// A long first paragraph shows a part's worth of its start on the turn the
// view learns its width, laid out on its own; the whole paragraph goes in on
// the next turn and is laid out from its start, a few lines a turn. No
// surrogate pair is split where the start ends.
TEST(SelectableTextViewPartsTest, ALongFirstParagraphShowsItsStartFirstAndAllOfItFromTheNextTurn) {
    std::string emoji = "x";
    for (int i = 0; i < 1'500; ++i) {
        emoji += utf8Of(0x1F600 + static_cast<char32_t>(i % 50));
    }
    const Shape cases[] = {{"base64", base64(24'000)},
                           {"cjk", cjk(22'000) + "\nnext"},
                           {"emoji across the part's end", emoji}};
    for (const Shape& shape : cases) {
        const QString shown = SelectableTextView::displayText(shape.text);
        const qsizetype paragraph = shown.indexOf(QLatin1Char('\n'));
        const qsizetype paragraphLength = paragraph < 0 ? shown.size() : paragraph;
        // Made first: it runs the event loop.
        const std::vector<Line> expected = Reference(shown, monospaced(), 360).lines();
        QScrollArea window;  // made first, so the view it holds goes first
        SelectableTextView view(shape.text);
        showAt(window, view, 360);

        const QString start = view.toPlainText();
        EXPECT_LE(start.size(), SelectableTextView::kPartSize) << shape.name;
        EXPECT_GE(start.size(), SelectableTextView::kPartSize - 1) << shape.name;
        EXPECT_TRUE(shown.startsWith(start)) << shape.name;
        EXPECT_FALSE(start.back().isHighSurrogate()) << shape.name;
        std::vector<Line> lines = linesOf(view);
        ASSERT_GT(lines.size(), 10u) << shape.name;
        lines.pop_back();  // cut where the start ends
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), expected.begin())) << shape.name;

        QApplication::processEvents();
        EXPECT_EQ(view.document()->firstBlock().text().size(), paragraphLength) << shape.name;
        lines = linesOf(view);
        ASSERT_GT(lines.size(), 10u) << shape.name;
        lines.pop_back();
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), expected.begin())) << shape.name;

        ASSERT_TRUE(test::waitQt([&] { return view.isComplete(); })) << shape.name;
        EXPECT_EQ(view.toPlainText(), shown) << shape.name;
        EXPECT_EQ(linesOf(view), expected) << shape.name;
    }
}

// A new width or font drops what was laid out: the paragraph being laid out
// starts again and the text still ends up as if laid out at once.
TEST(SelectableTextViewPartsTest, ANewWidthOrFontWhileGrowingStillEndsAsLaidOutAtOnce) {
    QFont larger = monospaced();
    larger.setPixelSize(larger.pixelSize() + 5);
    const std::tuple<const char*, int, QFont> changes[] = {
        {"narrower", 250, monospaced()},
        {"wider", 500, monospaced()},
        {"larger font", 360, larger},
    };
    for (const std::string& text : {base64(24'000), mixed()}) {
        // At once (a long first paragraph's start alone is in), or a part
        // or two in.
        for (const int turns : {0, 1}) {
            for (const auto& [what, width, font] : changes) {
                QScrollArea window;  // made first, so the view it holds goes first
                SelectableTextView view(text);
                showAt(window, view, 360);
                for (int turn = 0; turn < turns; ++turn) {
                    QApplication::processEvents();
                }
                ASSERT_FALSE(view.isComplete()) << what;
                view.setFont(font);
                view.resize(width, view.height());
                ASSERT_TRUE(test::waitQt([&] { return view.isComplete(); })) << what;
                const Reference reference(view.shownText(), font, width);
                EXPECT_EQ(linesOf(view), reference.lines()) << what << " after " << turns;
                EXPECT_EQ(view.height(), reference.height()) << what << " after " << turns;
            }
        }
    }
}

// Whatever has been laid out so far, a copy gives the clip's own text: all
// of it, a selection that runs on to the end, or one inside.
TEST(SelectableTextViewPartsTest, CopiesGiveTheTextItselfWhileGrowingAndWhenDone) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const std::string cut = base64(24'000) + "\n" + cjk(100);
    for (const std::string& text : {mixed(), cut}) {
        const QString whole = QString::fromStdString(text);
        QScrollArea window;  // made first, so the view it holds goes first
        SelectableTextView view(text);
        showAt(window, view, 360);
        ASSERT_FALSE(view.isComplete());

        view.selectAll();
        view.copy();
        EXPECT_EQ(clipboard->text(), whole);
        // From the middle of what is in the document so far to its end.
        const int from = view.document()->characterCount() / 2;
        QTextCursor tail = view.textCursor();
        tail.setPosition(from);
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        view.setTextCursor(tail);
        view.copy();
        EXPECT_EQ(clipboard->text(), whole.mid(from));

        ASSERT_TRUE(test::waitQt([&] { return view.isComplete(); }));
        // By keyboard, from the start to the end.
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), whole);
        QTextCursor inside = view.textCursor();
        inside.setPosition(7'000);
        inside.setPosition(12'345, QTextCursor::KeepAnchor);
        view.setTextCursor(inside);
        view.copy();
        EXPECT_EQ(clipboard->text(), whole.mid(7'000, 5'345));
    }
}

// In the preview a long text grows under a scroll bar that is there from the
// start, so its width (and what it laid out) stays put, and the reader can
// scroll to its end once it is complete.
TEST(SelectableTextViewPartsTest, APreviewOfALongTextGrowsInPlaceAndScrollsToItsEnd) {
    for (const Shape& shape : shapes()) {
        ClipPreview preview;
        preview.resize(380, 420);
        Clip clip;
        clip.id = 1;
        clip.kind = ClipKind::text;
        clip.text = shape.text;
        preview.setClip(clip, std::nullopt);
        preview.show();
        auto* view = qobject_cast<SelectableTextView*>(preview.contentMembers().front());
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(view->isComplete()) << shape.name;
        EXPECT_EQ(preview.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << shape.name;
        const int width = view->width();
        // The layouts around it follow its height; no timer runs, so no
        // further part.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_FALSE(view->isComplete()) << shape.name;
        test::grabForReview(preview,
                            (std::string("preview-long-") + shape.name + "-start").c_str());

        ASSERT_TRUE(test::waitQt([&] { return view->isComplete(); })) << shape.name;
        QApplication::processEvents();
        EXPECT_EQ(view->width(), width) << shape.name;
        EXPECT_EQ(preview.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << shape.name;
        const Reference reference(view->shownText(), view->font(), width);
        EXPECT_EQ(view->height(), reference.height()) << shape.name;

        QScrollBar* bar = preview.verticalScrollBar();
        ASSERT_GT(bar->maximum(), reference.height() / 2) << shape.name;
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const int textEnd = view->mapTo(preview.widget(), QPoint(0, view->height())).y();
        EXPECT_LE(textEnd, bar->value() + preview.viewport()->height()) << shape.name;
        EXPECT_GT(textEnd, bar->value()) << shape.name;
        test::grabForReview(preview, (std::string("preview-long-") + shape.name + "-end").c_str());
    }
}

}  // namespace
}  // namespace quillark::ui
