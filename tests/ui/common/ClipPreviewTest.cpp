/*
 * Drives a ClipPreview through a fixture that writes one encoded 600×300 PNG into a temporary
 * directory and wraps that directory in an ImageStore. The tests check the detail rows, which
 * content widgets each clip kind yields, how long text is cut and copied, which updates reuse the
 * widgets, and how an image loads off the GUI thread. Each test passes a clip and the store to
 * setClip, often waits until no image is pending, and then compares detailRows or the object names
 * and texts of contentMembers. SelectableTextView's cut and FileListView's symbol column are also
 * checked on their own, the latter by scanning pixels of a grabbed picture. Several steps save
 * screenshots through grabForReview.
 */
#include "ui/common/ClipPreview.h"
#include "ui/common/FileListView.h"
#include "ui/common/SelectableTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <fstream>

#include "support/Dates.h"
#include "support/Grab.h"
#include "support/Images.h"
#include "support/Palettes.h"
#include "support/QtWait.h"
#include "support/TempDir.h"
#include "ui/common/FittedImageView.h"

namespace quillark::ui {
namespace {

using namespace std::chrono_literals;

// Builds a clip with a fixed id, fixed times, a dupCount of 1234 and a byteSize of 1,500,000, so
// the detail tests can expect exact strings such as "1234" and "1.5 MB". Only the kind and the
// text vary between callers.
Clip makeClip(ClipKind kind, std::optional<std::string> text) {
    Clip clip;
    clip.id = 7;
    clip.kind = kind;
    clip.text = std::move(text);
    // Both times are parsed as UTC and the fixture formats dates in UTC, so the hour shown does
    // not depend on the machine's time zone.
    clip.createdAt = test::utcDate("2026-12-13T07:30:00");
    clip.lastUsedAt = test::utcDate("2026-12-13T19:05:00");
    clip.dupCount = 1234;
    clip.byteSize = 1'500'000;
    return clip;
}

// Keeps only the first element of each detail row, the label, so tests can compare the order of
// rows without their values.
QStringList labels(const ClipPreview& preview) {
    QStringList out;
    for (const auto& row : preview.detailRows()) {
        out << row.first;
    }
    return out;
}

// Reads what a content member shows: a SelectableTextView's shown text, otherwise a QLabel's text,
// otherwise an empty string. The cases expect that empty string for an image member.
QString textOf(QWidget* widget) {
    if (auto* text = qobject_cast<SelectableTextView*>(widget)) {
        return text->shownText();
    }
    auto* label = qobject_cast<QLabel*>(widget);
    return label ? label->text() : QString();
}

class ClipPreviewTest : public ::testing::Test {
  protected:
    // Writes Images/a.png before any test sets a clip, because the image clips name it by this
    // path relative to the store's root. The date format is pinned to UTC and US English so that
    // formatted strings are stable.
    ClipPreviewTest() {
        std::filesystem::create_directories(dir.path() / "Images");
        std::ofstream(dir.path() / "Images/a.png", std::ios::binary) << test::encodeImage(600, 300);
        preview.setDateFormat(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates));
        // A fixed 380×420 size keeps the layout and the grabbed pictures the same from run to run.
        preview.resize(380, 420);
    }

    test::TempDir dir;
    // Declared after dir because it is built from dir's path, and members are constructed in
    // declaration order.
    std::optional<ImageStore> store{ImageStore(dir.path(), nullptr)};
    ClipPreview preview;
};

// Without a source application name there are five rows. Naming one inserts "From" as the second
// row and shifts every later index by one, which is why Size moves from index 4 to index 5.
TEST_F(ClipPreviewTest, DetailsListTheFactsWithFromOnlyWhenKnown) {
    Clip clip = makeClip(ClipKind::url, "https://example.com/x");
    preview.setClip(clip, store);
    EXPECT_EQ(labels(preview),
              QStringList({"Kind", "Captured", "Last used", "Times copied", "Size"}));
    const auto rows = preview.detailRows();
    EXPECT_EQ(rows[0].second, "Link");
    EXPECT_TRUE(rows[1].second.startsWith("Dec 13, 2026 at 7:30"));
    EXPECT_EQ(rows[3].second, "1234");
    EXPECT_EQ(rows[4].second, "1.5 MB");

    clip.sourceAppName = "Firefox";
    // A zero size checks that the zero case reads "Zero KB" rather than a number.
    clip.byteSize = 0;
    preview.setClip(clip, store);
    EXPECT_EQ(labels(preview),
              QStringList({"Kind", "From", "Captured", "Last used", "Times copied", "Size"}));
    EXPECT_EQ(preview.detailRows()[1].second, "Firefox");
    EXPECT_EQ(preview.detailRows()[5].second, "Zero KB");
}

// Each case sets one clip, then lists the object names of the content members in order and the
// text each one shows. An empty list means only the details remain.
TEST_F(ClipPreviewTest, ContentFollowsTheKind) {
    Clip link = makeClip(ClipKind::url, std::nullopt);
    link.url = "https://example.com/only-url";
    Clip color = makeClip(ClipKind::color, std::nullopt);
    Clip files = makeClip(ClipKind::file, "/home/me/My Report.pdf\n/home/me/Übersicht €.txt");
    Clip imageWithText = makeClip(ClipKind::image, std::nullopt);
    imageWithText.imagePath = "Images/a.png";
    imageWithText.ocrText = "line one\nline two";
    // The copies of imageWithText change one field each: one has empty recognised text, and one
    // points at a file that does not exist and has no recognised text.
    Clip imageEmptyText = imageWithText;
    imageEmptyText.ocrText = "";
    Clip imageGone = imageWithText;
    imageGone.imagePath = "Images/gone.png";
    imageGone.ocrText.reset();
    // A file-kind clip that also carries an imagePath is expected to show the image first, then
    // the file list.
    Clip fileAsImage = makeClip(ClipKind::file, "/home/me/photo.png");
    fileAsImage.imagePath = "Images/a.png";

    const struct {
        Clip clip;
        QStringList members;  // object names, in order
        QStringList texts;    // the text of each member ("" for an image)
        const char* why;
    } cases[] = {
        {link, {"previewText"}, {"https://example.com/only-url"}, "a link without text"},
        {color, {"previewText"}, {""}, "nothing to show"},
        {files,
         {"previewFiles"},
         {"/home/me/My Report.pdf\n/home/me/Übersicht €.txt"},
         "paths as typed"},
        {imageWithText,
         {"previewImage", "previewRecognizedText"},
         {"", "line one\nline two"},
         "image and its text"},
        {imageEmptyText, {"previewImage"}, {""}, "empty recognised text"},
        {imageGone, {}, {}, "an image that is gone leaves only the details"},
        {fileAsImage,
         {"previewImage", "previewFiles"},
         {"", "/home/me/photo.png"},
         "a file stored as an image"},
    };
    for (const auto& c : cases) {
        preview.setClip(c.clip, store);
        // The members are read only once no image is pending. The why string names the case on
        // failure.
        ASSERT_TRUE(test::waitQt([&] { return !preview.isImagePending(); })) << c.why;
        QStringList names;
        QStringList texts;
        for (QWidget* member : preview.contentMembers()) {
            names << member->objectName();
            texts << textOf(member);
        }
        EXPECT_EQ(names, c.members) << c.why;
        EXPECT_EQ(texts, c.texts) << c.why;
    }

    // The first member's accessible name tells an image clip apart from an image stored as a file.
    preview.setClip(imageWithText, store);
    EXPECT_EQ(preview.contentMembers().front()->accessibleName(), "Image clip");
    preview.setClip(fileAsImage, store);
    EXPECT_EQ(preview.contentMembers().front()->accessibleName(), "Image file");
    // Shown only now, so the screenshots are taken with a real layout.
    preview.show();
    ASSERT_TRUE(test::waitQt([&] { return !preview.isImagePending(); }));
    test::grabForReview(preview, "clip-preview-file");
    preview.setClip(imageWithText, store);
    ASSERT_TRUE(test::waitQt([&] { return !preview.isImagePending(); }));
    test::grabForReview(preview, "clip-preview-image");
}

// 400 lines of the form "line N\n" make a text well under the display limit, so it must be shown
// whole.
TEST_F(ClipPreviewTest, TextIsSelectableAndLongTextIsCutAtItsStart) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    preview.setClip(makeClip(ClipKind::text, text), store);
    auto* view = qobject_cast<SelectableTextView*>(preview.contentMembers().front());
    ASSERT_NE(view, nullptr);
    // Laid out once it knows its width: when shown.
    preview.show();
    ASSERT_TRUE(test::waitQt([&] { return view->isComplete(); }));
    EXPECT_EQ(view->toPlainText().toStdString(), text);
    EXPECT_TRUE(view->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Two passes of the event loop let pending layout settle before the height is measured.
    QApplication::processEvents();
    QApplication::processEvents();
    // Short enough to be laid out whole: as tall as its 400 lines.
    EXPECT_FALSE(view->isShortened());
    // A height of at least 400 line spacings shows that no line was dropped or elided.
    EXPECT_GE(view->height(), 400 * view->fontMetrics().lineSpacing());
    test::grabForReview(preview, "clip-preview-text");

    // Megabytes of text on one line would hold the interface for minutes: the
    // start is shown.
    const std::string huge(5'000'000, 'x');
    // The expected text is kDisplayLimit 'x' characters followed by U+2026, so the cut falls
    // exactly at the limit in UTF-16 units.
    preview.setClip(makeClip(ClipKind::text, huge), store);
    view = qobject_cast<SelectableTextView*>(preview.contentMembers().front());
    ASSERT_TRUE(test::waitQt([&] { return view->isComplete(); }));
    EXPECT_TRUE(view->isShortened());
    EXPECT_EQ(view->toPlainText(),
              QString(SelectableTextView::kDisplayLimit, QLatin1Char('x')) + QChar(0x2026));
}

// The cut never splits a character: not an emoji's surrogate pair at the
// character limit, nor a UTF-8 sequence where a read stopped.
TEST(SelectableTextViewTest, TheCutKeepsWholeCharacters) {
    // Each case passes raw UTF-8 and a goesOn flag to displayText. The result is compared exactly
    // and must never contain U+FFFD. When goesOn is true, the text is treated as a read that
    // stopped early: a trailing partial sequence is dropped and an ellipsis is added.
    const QString ellipsis(QChar(0x2026));
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    // With limit L, L-1 'a' characters plus the emoji need L+1 UTF-16 units, so the emoji is
    // dropped whole and the ellipsis follows L-1 a's. With L-2 a's the emoji ends exactly at L and
    // stays. Text of exactly L characters gets no ellipsis, and L+1 characters get L a's plus the
    // ellipsis.
    const qsizetype limit = SelectableTextView::kDisplayLimit;
    const struct {
        const char* what;
        std::string text;
        bool goesOn;
        QString shown;
    } cases[] = {
        {"short", "h\xC3\xA9llo", false, QString::fromUtf8("h\xC3\xA9llo")},
        {"exactly the limit", std::string(limit, 'a'), false, QString(limit, QLatin1Char('a'))},
        {"one over", std::string(limit + 1, 'a'), false,
         QString(limit, QLatin1Char('a')) + ellipsis},
        {"an emoji across the limit", std::string(limit - 1, 'a') + emoji + "tail", false,
         QString(limit - 1, QLatin1Char('a')) + ellipsis},
        {"an emoji ending at the limit", std::string(limit - 2, 'a') + emoji + "tail", false,
         QString(limit - 2, QLatin1Char('a')) + QString::fromUtf8(emoji) + ellipsis},
        {"a read that stopped inside a two-byte character", "h\xC3", true, "h" + ellipsis},
        {"a read that stopped inside an emoji", "x" + emoji.substr(0, 3), true, "x" + ellipsis},
    };
    for (const auto& c : cases) {
        const QString shown = SelectableTextView::displayText(c.text, c.goesOn);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter)) << c.what;
    }
}

// Copying from a cut preview gives the clip: select all and copy takes the
// whole text, a selection that runs into the cut takes the rest with it, and
// one inside what is shown only itself.
TEST_F(ClipPreviewTest, CopyingACutTextGivesTheClipNotTheCut) {
    // L-1 a's, an emoji that would cross the limit, and 30,000 b's give a text whose shown part
    // ends before the emoji.
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::string text =
        std::string(SelectableTextView::kDisplayLimit - 1, 'a') + emoji + std::string(30'000, 'b');
    const QString whole = QString::fromStdString(text);
    preview.setClip(makeClip(ClipKind::text, text), store);
    auto* view = qobject_cast<SelectableTextView*>(preview.contentMembers().front());
    ASSERT_NE(view, nullptr);
    preview.show();
    ASSERT_TRUE(test::waitQt([&] { return view->isComplete(); }));
    ASSERT_TRUE(view->isShortened());
    // The short waits let the view lay out before it is scrolled to the end for the screenshot.
    QTest::qWait(50);
    preview.verticalScrollBar()->setValue(preview.verticalScrollBar()->maximum());
    QTest::qWait(50);
    test::grabForReview(preview, "clip-preview-cut-text-end");
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Select all and copy must yield the whole clip, including the emoji and all the b's, even
    // though the view shows only its start.
    view->selectAll();
    view->copy();
    EXPECT_EQ(clipboard->text(), whole);

    QTextCursor tail = view->textCursor();
    // The selection runs from 19,990 to End, which crosses the cut, so the copy is the clip from
    // 19,990 onward. The same index works on whole because, before the cut, the shown text and the
    // clip agree character for character.
    tail.setPosition(19'990);
    tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    view->setTextCursor(tail);
    view->copy();
    EXPECT_EQ(clipboard->text(), whole.mid(19'990));

    QTextCursor inside = view->textCursor();
    // Positions 10 to 15 fall among the leading a's, so only those five characters are copied.
    inside.setPosition(10);
    inside.setPosition(15, QTextCursor::KeepAnchor);
    view->setTextCursor(inside);
    view->copy();
    EXPECT_EQ(clipboard->text(), "aaaaa");
}

// Only what the content shows rebuilds it: the clip's use, pin and count
// change the grid in place; its recognised text arriving shows it afresh.
TEST_F(ClipPreviewTest, OnlyNewContentRebuildsAndTheGridChangesInPlace) {
    Clip image = makeClip(ClipKind::image, std::nullopt);
    image.imagePath = "Images/a.png";
    preview.setClip(image, store);
    ASSERT_TRUE(test::waitQt([&] { return !preview.isImagePending(); }));
    // The body and the grid are taken before the update so the test can prove the same widgets are
    // reused afterwards.
    QWidget* body = preview.widget();
    QWidget* grid = body->findChild<QWidget*>("previewDetails");

    // Last use, pin and count change only the details, so the content must stay in place.
    Clip used = image;
    used.lastUsedAt = test::utcDate("2026-12-14T08:00:00");
    used.pinned = true;
    used.dupCount = 1235;
    preview.setClip(used, store);
    EXPECT_EQ(preview.widget(), body);
    EXPECT_EQ(body->findChild<QWidget*>("previewDetails"), grid);
    // With no From row, index 2 is Last used and index 3 is Times copied.
    EXPECT_TRUE(preview.detailRows()[2].second.startsWith("Dec 14, 2026")) << "Last used";
    EXPECT_EQ(preview.detailRows()[3].second, "1235");
    QStringList values;
    // The grid's own labels, not just detailRows, must show the new count, which shows the label
    // was updated in place.
    for (auto* label : grid->findChildren<QLabel*>()) {
        values << label->text();
    }
    EXPECT_TRUE(values.contains("1235")) << values.join('|').toStdString();

    // A source application's name adds a row: still the same content.
    used.sourceAppName = "Firefox";
    preview.setClip(used, store);
    EXPECT_EQ(preview.widget(), body);
    EXPECT_EQ(labels(preview)[1], "From");
    // Six rows, each a label and a value, make 12 labels in the same grid.
    EXPECT_EQ(body->findChild<QWidget*>("previewDetails")->findChildren<QLabel*>().size(), 12);

    // Recognised text adds a content member, so the body is replaced and its last member is the
    // recognised-text view.
    used.ocrText = "recognised";
    preview.setClip(used, store);
    EXPECT_NE(preview.widget(), body);
    EXPECT_EQ(preview.contentMembers().back()->objectName(), "previewRecognizedText");
}

// The list shows at most kMaxFileRows paths, followed by a "previewMoreFiles" label that counts
// the rest; the label is absent when nothing is left. The 100,000-file case expects "99,900 more",
// which puts kMaxFileRows at 100 and shows the count grouped with a comma and the noun in the
// plural. A single leftover reads "and 1 more file".
TEST_F(ClipPreviewTest, AFileListStopsAfterAScreenfulAndCountsTheRest) {
    const auto listOf = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "/home/me/file-" + std::to_string(i) + ".txt\n";
        }
        return text;
    };
    const struct {
        int files;
        int rows;
        QString more;  // empty: no line
    } cases[] = {
        {ClipPreview::kMaxFileRows, ClipPreview::kMaxFileRows, {}},
        {ClipPreview::kMaxFileRows + 1, ClipPreview::kMaxFileRows, "and 1 more file"},
        {100'000, ClipPreview::kMaxFileRows, "and 99,900 more files"},
    };
    for (const auto& c : cases) {
        preview.setClip(makeClip(ClipKind::file, listOf(c.files)), store);
        QStringList paths;
        QString more;
        for (QWidget* member : preview.contentMembers()) {
            if (auto* files = qobject_cast<FileListView*>(member)) {
                paths = files->paths();
            } else if (member->objectName() == "previewMoreFiles") {
                more = qobject_cast<QLabel*>(member)->text();
            }
        }
        ASSERT_EQ(paths.size(), c.rows) << c.files;
        EXPECT_EQ(paths.front(), "/home/me/file-0.txt") << c.files;
        EXPECT_EQ(paths.back(), QStringLiteral("/home/me/file-%1.txt").arg(c.rows - 1)) << c.files;
        EXPECT_EQ(more, c.more) << c.files;
        // The paths shown are text in one view, whatever the clip's size.
        EXPECT_LT(preview.widget()->findChildren<QWidget*>().size(), 40);
    }
}

// Each path, also one wrapped onto a second line, has its document symbol
// left of its first line, and nothing is drawn beside the continuation.
TEST_F(ClipPreviewTest, EveryListedFileHasItsSymbolBesideItsFirstLine) {
    // A path of 120 'w' characters wraps at the preview's width, so the three paths take at least
    // four lines.
    const std::string wrapped = "/home/me/" + std::string(120, 'w') + ".txt";
    preview.setClip(makeClip(ClipKind::file, "/home/me/a.txt\n" + wrapped + "\n/home/me/c.txt"),
                    store);
    preview.show();
    QApplication::processEvents();
    auto* files = preview.widget()->findChild<FileListView*>();
    ASSERT_NE(files, nullptr);
    test::grabForReview(preview, "clip-preview-files");
    const QImage picture = files->grab().toImage();
    // The picture is in device pixels, the font's lines and the column in the
    // widget's own: on a scaled screen the two differ.
    const qreal ratio = picture.devicePixelRatio();
    const int line = files->fontMetrics().lineSpacing();
    // Counts whole line heights in the picture, converted back to widget units.
    const int lines = static_cast<int>(picture.height() / ratio) / line;
    // The bottom-right pixel is taken as the background colour.
    const QColor background = picture.pixelColor(picture.width() - 1, picture.height() - 1);
    // Whether anything is drawn in the symbol column along the band of `lineIndex`.
    const auto drawnAt = [&](int lineIndex) {
        // Each band is computed in widget units and scaled by the ratio. The bottom is clamped to
        // the picture's height so the last band stays inside it.
        const int top = static_cast<int>(lineIndex * line * ratio);
        const int bottom =
            std::min(static_cast<int>((lineIndex + 1) * line * ratio), picture.height());
        // Only the first kSymbolSize widget pixels from the left, scaled to device pixels, are
        // scanned.
        const int column = static_cast<int>(FileListView::kSymbolSize * ratio);
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < column; ++x) {
                if (picture.pixelColor(x, y) != background) {
                    return true;
                }
            }
        }
        return false;
    };
    ASSERT_GE(lines, 4) << "the long path wraps";
    EXPECT_TRUE(drawnAt(0));
    EXPECT_TRUE(drawnAt(1));
    EXPECT_FALSE(drawnAt(2)) << "the long path's second line";
    EXPECT_TRUE(drawnAt(lines - 1));
}

// The document symbols of paths on lines one after the other stand apart,
// and read against the list on a light and a dark palette.
TEST_F(ClipPreviewTest, ListedFileSymbolsStandApartAndOutOnLightAndDarkPalettes) {
    // Four paths on consecutive lines must give four separate runs of drawn rows in the symbol
    // column. Symbols that touched would merge into fewer runs.
    const QStringList paths{"/home/me/a.txt", "/home/me/b.txt", "/home/me/c.txt", "/home/me/d.txt"};
    for (const auto& [name, palette] : test::lightAndDarkPalettes()) {
        SCOPED_TRACE(name);
        FileListView files(paths);
        files.setPalette(palette);
        files.resize(300, 200);
        files.show();
        ASSERT_TRUE(test::waitQt([&] { return files.isComplete(); }));
        test::grabForReview(files, ("clip-preview-files-" + name).c_str());
        const QImage picture = files.grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        // The background is sampled two pixels in from the bottom-right corner.
        const QColor background = picture.pixelColor(picture.width() - 2, picture.height() - 2);
        // The rows of the symbol column with something drawn, as runs.
        int runs = 0;
        bool inRun = false;
        const int column = static_cast<int>(FileListView::kSymbolSize * ratio);
        for (int y = 0; y < picture.height(); ++y) {
            bool drawn = false;
            for (int x = 0; x < column && !drawn; ++x) {
                drawn = picture.pixelColor(x, y) != background;
            }
            // A run starts on a drawn pixel row that follows an undrawn one.
            runs += drawn && !inRun ? 1 : 0;
            inRun = drawn;
        }
        EXPECT_EQ(runs, paths.size()) << "one symbol a path, none touching the next";
        // The strongest contrast anywhere in the symbol column against the background must reach
        // kShapeMinimum on both palettes.
        EXPECT_GE(
            test::strongestContrast(picture, QRect(0, 0, column, picture.height()), background),
            Contrast::kShapeMinimum);
    }
}

TEST_F(ClipPreviewTest, AnImageArrivesScaledAfterAPlaceholderAndTheSameClipKeepsItsPlace) {
    // A 3000×1500 image is used to check that it is decoded at a reduced size rather than at its
    // stored one.
    std::ofstream(dir.path() / "Images/big.png", std::ios::binary) << test::encodeImage(3000, 1500);
    Clip image = makeClip(ClipKind::image, std::nullopt);
    image.imagePath = "Images/big.png";
    preview.show();
    preview.setClip(image, store);
    auto* view = qobject_cast<FittedImageView*>(preview.contentMembers().front());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isPlaceholder());  // nothing decoded on the GUI thread
    ASSERT_TRUE(test::waitQt([&] { return !view->isPlaceholder(); }));
    // Decoded for the preview's size, not the stored one.
    EXPECT_LE(view->image().height(), ClipPreview::kMaxImageHeight * view->devicePixelRatioF());
    EXPECT_LT(view->image().width(), 3000);

    // Another clip and back: the first clip's late image never lands on the
    // second, and the same clip again is left as it is.
    std::string text;
    // 300 lines are long enough for the preview to scroll, which the check on the kept scroll
    // offset needs.
    for (int i = 0; i < 300; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    const Clip long1 = makeClip(ClipKind::text, text);
    // Setting the image and then the text straight away must leave no image pending, so a late
    // decode cannot land on the text clip.
    preview.setClip(image, store);
    preview.setClip(long1, store);
    EXPECT_FALSE(preview.isImagePending());
    QApplication::processEvents();
    QWidget* body = preview.widget();
    // The offset of 200 must survive setting the same clip again, which shows the body was kept
    // rather than rebuilt.
    preview.verticalScrollBar()->setValue(200);
    preview.setClip(long1, store);
    EXPECT_EQ(preview.widget(), body);
    EXPECT_EQ(preview.verticalScrollBar()->value(), 200);
}

}  // namespace
}  // namespace quillark::ui
