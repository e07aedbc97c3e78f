/*
 * Tests the parts of the clip list: kind labels and symbols, the contrast helpers, accessibility
 * strings, ClipListModel's roles and batch updates, and the painting of the ClipRow and ClipTile
 * delegates. The model takes a clock callback that returns the fixture's now, so tests move time
 * by assigning now and then calling setClips or refreshRelativeTimes. Thumbnails load through an
 * ImageStore on the temporary directory, arrive later, and are announced with dataChanged.
 * Painting is checked either on QImage pixels against contrast minimums or with a PaintRecorder
 * that lists the drawn texts and pictures. The last tests expect setClips to turn a new list into
 * row moves, inserts and removes, with no reset, so a view's current row follows its clip.
 */
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "support/Dates.h"
#include "support/Grab.h"
#include "support/Images.h"
#include "support/PaintRecorder.h"
#include "support/Palettes.h"
#include "support/QtWait.h"
#include "support/TempDir.h"
#include "ui/common/ClipKindText.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipRow.h"
#include "ui/common/ClipTile.h"
#include "ui/common/Contrast.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {
namespace {

using namespace std::chrono_literals;

// All clip times derive from this instant, so with the model's clock at kNow every clip reads "2
// hours ago", counted from lastUsedAt.
const Date kNow = test::utcDate("2026-06-10T12:00:00");

// Created three hours and last used two hours before kNow. The expected "2 hours ago" shows that
// rows count from the last use.
Clip makeClip(std::int64_t id, ClipKind kind, std::optional<std::string> text) {
    Clip clip;
    clip.id = id;
    clip.kind = kind;
    clip.text = std::move(text);
    clip.createdAt = kNow - 3h;
    clip.lastUsedAt = kNow - 2h;
    return clip;
}

// Pairs each of the six kinds used in these tests with the label and symbol name it must map to.
TEST(ClipKindTextTest, EveryKindHasALabelAndASymbol) {
    const struct {
        ClipKind kind;
        const char* label;
        const char* symbol;
    } cases[] = {
        {ClipKind::text, "Text", "text.alignleft"},
        {ClipKind::rtf, "Rich text", "doc.richtext"},
        {ClipKind::url, "Link", "link"},
        {ClipKind::image, "Image", "photo"},
        {ClipKind::file, "File", "doc"},
        {ClipKind::color, "Color", "paintpalette"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipKindText::label(c.kind).toStdString(), c.label);
        EXPECT_EQ(ClipKindText::symbolName(c.kind), c.symbol);
    }
}

// Black on white is the 21:1 maximum in either order, and grey 119 on white comes to about 4.48.
TEST(ContrastTest, RatiosAndTonesKeepTheMinimum) {
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Contrast::ratio(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_NEAR(Contrast::ratio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    const struct {
        QColor foreground, background;
        double share;
    } cases[] = {
        {Qt::black, Qt::white, 0.3},
        {QColor(230, 230, 230), QColor(30, 30, 30), 0.3},
        // Toning all the way would give the background itself.
        {QColor(29, 29, 29), Qt::white, 1.0},
        // Too little contrast to begin with: the foreground as it is.
        {QColor(150, 150, 150), Qt::white, 0.3},
    };
    for (const auto& c : cases) {
        // toned moves the foreground a share of the way toward the background but must keep at
        // least kTextMinimum, or return the foreground unchanged when it already falls short. It
        // must never raise the contrast.
        const QColor toned = Contrast::toned(c.foreground, c.background, c.share);
        const double ratio = Contrast::ratio(toned, c.background);
        EXPECT_TRUE(ratio >= Contrast::kTextMinimum || toned == c.foreground.toRgb())
            << c.foreground.name().toStdString() << " " << ratio;
        EXPECT_LE(ratio, Contrast::ratio(c.foreground, c.background) + 1e-9);
    }
    // A step back from the foreground where there is room for it.
    EXPECT_NE(Contrast::toned(Qt::black, Qt::white, 0.3), QColor(Qt::black));
}

TEST(ClipRowTest, AccessibilityTextAndDisplayTitle) {
    // Whitespace-only text gives an empty title. That leaves an empty slot after "Text, " in the
    // accessibility text and the tile label, while displayTitle falls back to the kind label.
    Clip blank = makeClip(1, ClipKind::text, " \n\t \n");
    Clip link = makeClip(2, ClipKind::url, "https://example.com/a");
    link.url = "https://example.com/a";
    link.pinned = true;
    link.sourceAppName = "Firefox";
    Clip pinnedAlone = makeClip(3, ClipKind::color, "#ff8800");
    pinnedAlone.pinned = true;

    const struct {
        Clip clip;
        const char* accessibility;
        const char* title;
        const char* tileLabel;
    } cases[] = {
        {blank, "Text, , 2 hours ago", "Text", "Text, "},
        {link, "Link, https://example.com/a, pinned, from Firefox, 2 hours ago",
         "https://example.com/a", "Link, https://example.com/a"},
        {pinnedAlone, "Color, #ff8800, pinned, 2 hours ago", "#ff8800", "Color, #ff8800"},
    };
    for (const auto& c : cases) {
        // Each helper receives the clip's title(). The accessibility text adds "pinned" and "from"
        // with the application name only when they are set, then the relative time it is passed.
        const QString title = QString::fromStdString(c.clip.title());
        EXPECT_EQ(
            ClipRow::accessibilityText(c.clip, title, QStringLiteral("2 hours ago")).toStdString(),
            c.accessibility);
        EXPECT_EQ(ClipKindText::displayTitle(c.clip.kind, title).toStdString(), c.title);
        EXPECT_EQ(ClipTile::accessibilityLabel(c.clip, title).toStdString(), c.tileLabel);
    }
}

class ClipListModelTest : public ::testing::Test {
  protected:
    ClipListModelTest() {
        // wide.png, 256×32, is the thumbnail that the image clips in this fixture load.
        std::ofstream(dir.path() / "wide.png", std::ios::binary) << test::encodeImage(256, 32);
        model.setTimeZone(QTimeZone::utc());
    }

    test::TempDir dir;
    Date now = kNow;
    // The clock is a lambda that reads now, so assigning now changes the model's time for the next
    // batch or refresh.
    ClipListModel model{[this] { return now; }};
};

TEST_F(ClipListModelTest, RowsShowWhatTheClipHasAndFormatTimeWhenTheBatchArrives) {
    Clip pinned = makeClip(1, ClipKind::text, "hello");
    pinned.pinned = true;
    Clip withApp = makeClip(2, ClipKind::text, "world");
    withApp.pinned = true;
    withApp.sourceAppName = "Text Editor";
    Clip image = makeClip(3, ClipKind::image, std::nullopt);
    image.thumbPath = "wide.png";
    Clip noId = makeClip(0, ClipKind::file, "/tmp/a");
    // A clip with no id must report -1 through IdRole.
    noId.id.reset();
    model.setClips({pinned, withApp, image, noId});
    now = kNow + 24h;  // rows keep the time of their batch

    auto at = [&](int row, int role) { return model.data(model.index(row), role); };
    EXPECT_EQ(ClipRow::detailText(model.index(0)).toStdString(), "2 hours ago");
    EXPECT_EQ(ClipRow::detailText(model.index(1)).toStdString(), "Text Editor \u00B7 2 hours ago");
    EXPECT_TRUE(at(0, ClipListModel::PinnedRole).toBool());
    EXPECT_FALSE(at(2, ClipListModel::PinnedRole).toBool());
    EXPECT_EQ(at(2, Qt::DisplayRole).toString(), "Image");
    EXPECT_EQ(at(2, ClipListModel::SymbolNameRole).toString(), "photo");
    EXPECT_EQ(at(3, ClipListModel::IdRole).toLongLong(), -1);
    // rowOf maps an id to its row and returns -1 for an id that is not present.
    EXPECT_EQ(model.rowOf(2), 1);
    EXPECT_EQ(model.rowOf(99), -1);
    EXPECT_EQ(at(1, Qt::AccessibleTextRole).toString(),
              "Text, world, pinned, from Text Editor, 2 hours ago");

    // Without a store no thumbnail loads; with one, the row's thumbnail does.
    EXPECT_TRUE(at(2, ClipListModel::ThumbnailRole).value<QImage>().isNull());
    model.setImageStore(ImageStore(dir.path(), nullptr));
    // Decoded off the GUI thread: the row is told when it arrives.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The read straight after the store is set still returns a null image.
    EXPECT_TRUE(at(2, ClipListModel::ThumbnailRole).value<QImage>().isNull());
    ASSERT_TRUE(test::waitQt([&] {
        return at(2, ClipListModel::ThumbnailRole).value<QImage>().size() == QSize(256, 32);
    }));
    // The last dataChanged must name row 2, the image row, so a view repaints only that row.
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 2);
    // A text row never gets a thumbnail.
    EXPECT_TRUE(at(0, ClipListModel::ThumbnailRole).value<QImage>().isNull());

    // mimeData returns an object the caller owns, held here by unique_ptr. Its text must be the
    // clip's text.
    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0)}));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->text(), "hello");
}

// Views repaint what they are told changed: a batch like the last tells them
// nothing, and a changed clip or relative time only its own row.
TEST_F(ClipListModelTest, ABatchTellsTheViewsOnlyOfTheRowsThatChanged) {
    std::vector<Clip> clips;
    for (int id = 1; id <= 5; ++id) {
        clips.push_back(makeClip(id, ClipKind::text, "clip " + std::to_string(id)));
    }
    model.setClips(clips);
    // The first three rows were shown, and worked out their times.
    const auto time = [&](int row) {
        return model.data(model.index(row), ClipListModel::RelativeTimeRole).toString();
    };
    // Reading rows 0 to 2 stands in for a view showing them. Only those rows work out their
    // relative times now.
    for (int row : {0, 1, 2}) {
        EXPECT_EQ(time(row), "2 hours ago");
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    const auto rowsTold = [&] {
        std::vector<std::pair<int, int>> told;
        for (const QList<QVariant>& signal : changed) {
            told.emplace_back(signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row());
        }
        changed.clear();
        return told;
    };
    using Rows = std::vector<std::pair<int, int>>;

    // One minute later still reads "2 hours ago", so an identical batch must emit no dataChanged.
    now = kNow + 1min;
    model.setClips(clips);
    EXPECT_EQ(rowsTold(), Rows{});

    // Pinning the fourth clip must signal only row 3.
    clips[3].pinned = true;
    model.setClips(clips);
    EXPECT_EQ(rowsTold(), (Rows{{3, 3}}));

    // Later the shown rows read differently; the others work theirs out
    // when shown.
    now = kNow + 1h;
    // An hour on, rows 0 to 2 read "3 hours ago" and are reported as one range from 0 to 2. Rows 3
    // and 4 have never been read, so they are not reported.
    model.setClips(clips);
    EXPECT_EQ(rowsTold(), (Rows{{0, 2}}));
    EXPECT_EQ(time(0), "3 hours ago");
    // A list shown long after its batch counts from the showing.
    now = kNow + 2h;
    // refreshRelativeTimes recounts against now without a new batch. Row 4, read here for the
    // first time, also counts from now.
    model.refreshRelativeTimes();
    EXPECT_EQ(rowsTold(), (Rows{{0, 2}}));
    EXPECT_EQ(time(0), "4 hours ago");
    EXPECT_EQ(time(4), "4 hours ago");
    // None of these steps may reset the model or insert, remove or move rows.
    EXPECT_EQ(reset.count() + inserted.count() + removed.count() + moved.count(), 0);
}

// The kind symbol and the pin mark read against the row on a light and a dark
// palette, on a plain and a doubled screen, and against the highlight of a
// selected row: they are drawn in the row's text colour, not as a theme's
// pale paper icons at part opacity.
TEST_F(ClipListModelTest, RowSymbolsStandOutOnLightAndDarkPalettesAtAnyScale) {
    Clip pinned = makeClip(1, ClipKind::text, "hello");
    pinned.pinned = true;
    std::vector<Clip> clips{pinned};
    for (const ClipKind kind :
         {ClipKind::rtf, ClipKind::file, ClipKind::url, ClipKind::image, ClipKind::color}) {
        clips.push_back(makeClip(static_cast<std::int64_t>(clips.size()) + 1, kind, "x"));
    }
    model.setClips(clips);
    ClipRow row;
    const int height = row.sizeHint(QStyleOptionViewItem(), model.index(0)).height();
    // The text starts after the margin, the thumbnail and the spacing, so everything to the left
    // of textLeft is the symbol area.
    const int textLeft = ClipRow::kHorizontalMargin + ClipRow::kThumbnailSize + ClipRow::kSpacing;
    // How well the symbols of the row `top` pixels down `image` stand out
    // against what the row is drawn on, where nothing else is.
    const auto expectReadable = [&](const QImage& image, int top, int index) {
        const qreal ratio = image.devicePixelRatio();
        // Converts a rectangle in logical pixels to the image's device pixels.
        const auto device = [ratio](const QRect& area) {
            return QRectF(area.topLeft() * ratio, area.size() * ratio).toRect();
        };
        const QColor background =
            image.pixelColor(device(QRect(textLeft - 4, top + 2, 1, 1)).topLeft());
        EXPECT_GE(
            test::strongestContrast(image, device(QRect(0, top, textLeft - 4, height)), background),
            Contrast::kShapeMinimum);
        if (index == 0) {
            // The pin mark: left of the detail line, in the row's lower half.
            const QRect pin(textLeft, top + height / 2, 10, height / 2);
            EXPECT_GE(test::strongestContrast(image, device(pin), background),
                      Contrast::kShapeMinimum);
        }
    };
    for (const auto& [name, palette] : test::lightAndDarkPalettes()) {
        for (const qreal ratio : {1.0, 2.0}) {
            for (int index = 0; index < model.rowCount(); ++index) {
                SCOPED_TRACE(name + " x" + std::to_string(ratio) + " row " + std::to_string(index));
                // The image is sized in device pixels and given its ratio, so the painter and the
                // option work in logical pixels.
                QImage image(QSize(400, height) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(palette.color(QPalette::Base));
                QPainter painter(&image);
                QStyleOptionViewItem option;
                option.rect = QRect(0, 0, 400, height);
                option.palette = palette;
                option.state = QStyle::State_Enabled | QStyle::State_Active;
                row.paint(&painter, option, model.index(index));
                painter.end();
                expectReadable(image, 0, index);
            }
        }
        // Selected, as a list draws it.
        QListView list;
        list.setPalette(palette);
        list.setModel(&model);
        list.setItemDelegate(&row);
        list.resize(400, height * model.rowCount() + 8);
        list.show();
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        list.selectAll();
        test::grabForReview(list, ("clip-rows-selected-" + name).c_str());
        const QImage picture = list.viewport()->grab().toImage();
        for (int index = 0; index < model.rowCount(); ++index) {
            SCOPED_TRACE(name + " selected row " + std::to_string(index));
            // visualRect gives each row's top in viewport coordinates, the same coordinates as the
            // grabbed viewport picture.
            expectReadable(picture, list.visualRect(model.index(index)).top(), index);
        }
    }
}

TEST_F(ClipListModelTest, TileBoxShowsTheTextElseTheURL) {
    Clip link = makeClip(1, ClipKind::url, std::nullopt);
    link.url = "https://example.com";
    // boxText takes the text, falls back to the URL, and gives an empty string when there is
    // neither.
    EXPECT_EQ(ClipTile::boxText(link), "https://example.com");
    EXPECT_EQ(ClipTile::boxText(makeClip(2, ClipKind::file, "/a\n/b")), "/a\n/b");
    EXPECT_EQ(ClipTile::boxText(makeClip(3, ClipKind::image, std::nullopt)), "");
    const std::string huge(1'000'000, 'x');
    // A text of a million characters must come back as at most 2000 characters.
    EXPECT_LE(ClipTile::boxText(makeClip(4, ClipKind::text, huge)).size(), 2000);
}

TEST_F(ClipListModelTest, RowsAndTilesPaint) {
    // tall.png, 40×256, is the counterpart to wide.png for tiles that must fit a tall image.
    std::ofstream(dir.path() / "tall.png", std::ios::binary) << test::encodeImage(40, 256);
    model.setImageStore(ImageStore(dir.path(), nullptr));
    Clip text = makeClip(1, ClipKind::text, "Quarterly pricing table\nsecond line");
    text.sourceAppName = "Text Editor";
    text.pinned = true;
    Clip link = makeClip(2, ClipKind::url, "https://example.com/a/very/long/path");
    Clip wide = makeClip(3, ClipKind::image, std::nullopt);
    wide.thumbPath = "wide.png";
    Clip tall = makeClip(4, ClipKind::image, std::nullopt);
    tall.thumbPath = "tall.png";
    Clip files = makeClip(5, ClipKind::file, "/home/me/report.pdf\n/home/me/notes.txt");
    Clip rich = makeClip(6, ClipKind::rtf, "Bold heading");
    Clip color = makeClip(7, ClipKind::color, "#ff8800");
    model.setClips({text, link, wide, tall, files, rich, color});

    QListView list;
    ClipRow row;
    list.setModel(&model);
    list.setItemDelegate(&row);
    list.resize(320, 280);
    list.show();
    // Waits until both image rows have a thumbnail before grabbing the list.
    ASSERT_TRUE(test::waitQt([&] {
        return !model.data(model.index(2), ClipListModel::ThumbnailRole).value<QImage>().isNull() &&
               !model.data(model.index(3), ClipListModel::ThumbnailRole).value<QImage>().isNull();
    }));
    test::grabForReview(list, "clip-rows");

    QListView grid;
    ClipTile tile;
    grid.setViewMode(QListView::IconMode);
    grid.setModel(&model);
    grid.setItemDelegate(&tile);
    grid.setGridSize(QSize(ClipTile::kDefaultWidth + 8, ClipTile::height() + 8));
    grid.setUniformItemSizes(true);
    grid.resize(540, 320);
    grid.show();
    grid.selectionModel()->select(model.index(1), QItemSelectionModel::Select);
    test::grabForReview(grid, "clip-tiles");
    // A row must be 48 pixels high.
    EXPECT_EQ(row.sizeHint(QStyleOptionViewItem(), model.index(0)).height(), 48);

    // What each row and tile shows, as painted: its texts in order, the kind
    // symbol or the thumbnail, and the pin mark. Thumbnails may load a moment
    // after the rows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !model.data(model.index(2), ClipListModel::ThumbnailRole).value<QImage>().isNull() &&
               !model.data(model.index(3), ClipListModel::ThumbnailRole).value<QImage>().isNull();
    }));
    // Paints one item into a PaintRecorder with the list's palette and widget but with the
    // selected state cleared, so the ink is the unselected colour.
    const auto paint = [&](QStyledItemDelegate& delegate, int index, QSize size) {
        auto surface = std::make_unique<test::PaintRecorder>(size);
        QPainter painter(surface.get());
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = QRect(QPoint(0, 0), size);
        option.widget = &list;
        option.state &= ~QStyle::State_Selected;
        delegate.paint(&painter, option, model.index(index));
        painter.end();
        return surface;
    };
    const auto drawsSymbol = [&](const test::PaintRecorder& surface, std::string_view symbol,
                                 int size) {
        // The expected ink is the text colour toned 0.3 toward the base. Symbols are matched by
        // comparing recorded images pixel for pixel.
        const QColor ink = Contrast::toned(list.palette().color(QPalette::Text),
                                           list.palette().color(QPalette::Base), 0.3);
        const QImage expected = SymbolIcons::tinted(symbol, size, 1.0, ink).toImage();
        return std::any_of(
            surface.pictures().begin(), surface.pictures().end(),
            [&](const test::PaintRecorder::Picture& picture) { return picture.image == expected; });
    };
    // The colour that the middle of the painted thumbnail must have.
    const QColor fill(0, 128, 255);
    const struct {
        int index;
        QStringList texts;
        const char* symbol;  // nullptr: a thumbnail instead
        bool pinned;
    } rows[] = {
        {0, {"Quarterly pricing table", "Text Editor \u00B7 2 hours ago"}, "text.alignleft", true},
        {1, {"https://example.com/a/very/long/path", "2 hours ago"}, "link", false},
        {2, {"Image", "2 hours ago"}, nullptr, false},
        {4, {"report.pdf + 1 more", "2 hours ago"}, "doc", false},
        {5, {"Bold heading", "2 hours ago"}, "doc.richtext", false},
        {6, {"#ff8800", "2 hours ago"}, "paintpalette", false},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.index);
        const auto surface = paint(row, c.index, QSize(400, 48));
        EXPECT_EQ(surface->textList().join(" | ").toStdString(), c.texts.join(" | ").toStdString());
        EXPECT_EQ(drawsSymbol(*surface, "pin.fill", 10), c.pinned);
        if (c.symbol != nullptr) {
            EXPECT_TRUE(drawsSymbol(*surface, c.symbol, 20)) << c.symbol;
            continue;
        }
        // The thumbnail fills the 44-pixel box, cropped to its middle.
        const auto& pictures = surface->pictures();
        ASSERT_EQ(pictures.size(), 1u);
        // A 44×44 target shows the wide 256×32 image cropped to a square box. Pixel (22, 22) is
        // its middle.
        EXPECT_EQ(pictures[0].target.size(), QSizeF(44, 44));
        EXPECT_EQ(pictures[0].image.pixelColor(22, 22), fill);
    }

    // Wide enough that no line of these is wrapped or cut.
    const QSize tileSize(300, ClipTile::height());
    const struct {
        int index;
        QStringList texts;
        QSizeF thumbnail;  // empty: none drawn
    } tiles[] = {
        {0, {"Quarterly pricing table", "second line", "Quarterly pricing table"}, {}},
        {1, {"https://example.com/a/very/long/path", "https://example.com/a/very/long/path"}, {}},
        // Thumbnails fit whole inside the 110-pixel box.
        {2, {"Image"}, {288, 36}},
        {3, {"Image"}, {17.1875, 110}},
        {4, {"/home/me/report.pdf", "/home/me/notes.txt", "report.pdf + 1 more"}, {}},
        {5, {"Bold heading", "Bold heading"}, {}},
        {6, {"#ff8800", "#ff8800"}, {}},
    };
    // Text tiles list their box lines and then the caption. Image tiles scale to fit: 256×32
    // scaled by 288/256 = 1.125 becomes 288×36, and 40×256 scaled by 110/256 becomes 17.1875×110.
    for (const auto& c : tiles) {
        SCOPED_TRACE(c.index);
        const auto surface = paint(tile, c.index, tileSize);
        EXPECT_EQ(surface->textList().join(" | ").toStdString(), c.texts.join(" | ").toStdString());
        if (c.thumbnail.isEmpty()) {
            EXPECT_TRUE(surface->pictures().empty());
            continue;
        }
        ASSERT_EQ(surface->pictures().size(), 1u);
        EXPECT_NEAR(surface->pictures()[0].target.width(), c.thumbnail.width(), 1.0);
        EXPECT_NEAR(surface->pictures()[0].target.height(), c.thumbnail.height(), 1.0);
    }
}

// The tile's box wraps its text inside the box, long words too, and ends
// it with "…" where more text is left than the box shows.
TEST_F(ClipListModelTest, TileTextWrapsInsideTheBoxAndEndsWithAnEllipsisWhereCut) {
    QString base64;
    // 300 copies of a 12-character chunk with no space test wrapping inside a single word.
    for (int i = 0; i < 300; ++i) {
        base64 += QStringLiteral("iVBORw0KGgo=");
    }
    const struct {
        const char* what;
        std::string text;
        int lines;
        bool cut;
    } cases[] = {
        {"base64 without a break", base64.toStdString(), ClipTile::kMaxBoxLines, true},
        {"three short lines", "one\ntwo\nthree", 3, false},
        {"exactly seven lines", "1\n2\n3\n4\n5\n6\n7\n", 7, false},
        {"eight lines", "1\n2\n3\n4\n5\n6\n7\n8", 7, true},
        {"a long word after a short one", "key " + std::string(400, 'k'), 7, true},
    };
    const QFontMetrics metrics(TextStyles::font(10, FontDesign::monospaced));
    // The tile's padding and the box's, on each side.
    const int room = ClipTile::kDefaultWidth - 2 * ClipTile::kPadding - 2 * 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.setClips({makeClip(1, ClipKind::text, c.text)});
        ClipTile tile;
        test::PaintRecorder surface(QSize(ClipTile::kDefaultWidth, ClipTile::height()));
        QPainter painter(&surface);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), QSize(ClipTile::kDefaultWidth, ClipTile::height()));
        tile.paint(&painter, option, model.index(0));
        painter.end();
        QStringList lines = surface.textList();
        ASSERT_FALSE(lines.isEmpty());
        lines.removeLast();  // the caption
        EXPECT_EQ(lines.size(), c.lines) << lines.join('|').toStdString();
        for (const QString& line : lines) {
            // Every drawn line must fit within room in the tile's 10-point monospaced font.
            EXPECT_LE(metrics.horizontalAdvance(line), room) << line.toStdString();
        }
        // Only a cut text ends its last box line with the ellipsis. Seven lines fit exactly
        // without one, while eight are cut to seven.
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.cut) << lines.back().toStdString();
    }
}

}  // namespace
}  // namespace quillark::ui

namespace quillark::ui {
namespace {

// Builds plain-text clips with the given ids, in the given order.
std::vector<Clip> clipsWith(std::initializer_list<std::int64_t> ids) {
    std::vector<Clip> clips;
    for (std::int64_t id : ids) {
        clips.push_back(makeClip(id, ClipKind::text, "clip " + std::to_string(id)));
    }
    return clips;
}

// Reads the ids back through IdRole, row by row, to compare the model's order.
std::vector<std::int64_t> idsIn(const ClipListModel& model) {
    std::vector<std::int64_t> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.push_back(model.data(model.index(row), ClipListModel::IdRole).toLongLong());
    }
    return ids;
}

TEST_F(ClipListModelTest, ABatchMovesRowsSoTheViewsKeepTheirPlace) {
    const struct {
        std::vector<Clip> before;
        std::vector<Clip> after;
        std::int64_t current;  // the current row's clip; 0: it is gone
        std::int64_t expectedCurrent;
        bool reset;
        const char* why;
    } cases[] = {
        {clipsWith({1, 2, 3}), clipsWith({9, 1, 2, 3}), 2, 2, false, "a capture on top"},
        {clipsWith({1, 2, 3, 4}), clipsWith({1, 3, 4}), 3, 3, false, "a clip above deleted"},
        {clipsWith({1, 2, 3, 4}), clipsWith({1, 2, 4}), 3, 4, false, "the current one deleted"},
        {clipsWith({1, 2, 3, 4}), clipsWith({3, 1, 2, 4}), 3, 3, false, "copied again, to the top"},
        {clipsWith({1, 2, 3, 4}), clipsWith({4, 8, 2, 7}), 2, 2, false, "all at once"},
        {clipsWith({1, 2, 3}), clipsWith({}), 2, -1, false, "everything gone"},
        {clipsWith({1, 2, 3}), clipsWith({1, 2, 2}), 2, -1, true, "rows that cannot be told apart"},
    };
    // Each case sets before, makes the clip named by current the list's current row, applies
    // after, and then checks the ids, the clips, the reset count and where the current index went.
    for (const auto& c : cases) {
        model.setClips(c.before);
        QListView list;
        list.setModel(&model);
        list.setCurrentIndex(model.index(model.rowOf(c.current)));
        // A persistent index must move with its clip. It is checked only when the current clip
        // survives the batch.
        const QPersistentModelIndex current = list.currentIndex();
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setClips(c.after);
        std::vector<std::int64_t> expected;
        for (const Clip& clip : c.after) {
            expected.push_back(*clip.id);
        }
        EXPECT_EQ(idsIn(model), expected) << c.why;
        EXPECT_EQ(model.clips(), c.after) << c.why;
        // Only duplicate ids, which cannot be matched to rows, may cause a reset.
        EXPECT_EQ(resets.count(), c.reset ? 1 : 0) << c.why;
        if (!c.reset) {
            const QModelIndex now = list.currentIndex();
            // When the current clip is deleted, the current index lands on the clip that followed
            // it, clip 4 after clip 3. With nothing left the index is invalid, read here as -1.
            EXPECT_EQ(now.isValid() ? now.data(ClipListModel::IdRole).toLongLong() : -1,
                      c.expectedCurrent)
                << c.why;
        }
        if (c.current == c.expectedCurrent) {
            EXPECT_EQ(current.row(), model.rowOf(c.current)) << c.why;
        }
    }
}

TEST_F(ClipListModelTest, ABatchUpdatesChangedClipsAndKeepsTheirThumbnails) {
    model.setImageStore(ImageStore(dir.path(), nullptr));
    Clip image = makeClip(3, ClipKind::image, std::nullopt);
    image.thumbPath = "wide.png";
    model.setClips({makeClip(1, ClipKind::text, "one"), image});
    ASSERT_TRUE(test::waitQt([&] {
        return !model.data(model.index(1), ClipListModel::ThumbnailRole).value<QImage>().isNull();
    }));
    // The image clip moves to the top and is pinned. Its thumbnail must be there at once in its
    // new row.
    Clip pinned = image;
    pinned.pinned = true;
    now = kNow + 2h;
    model.setClips({pinned, makeClip(1, ClipKind::text, "one")});
    EXPECT_TRUE(model.data(model.index(0), ClipListModel::PinnedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), ClipListModel::ThumbnailRole).value<QImage>().isNull());
    // Times are counted from the new batch.
    EXPECT_EQ(model.data(model.index(1), ClipListModel::RelativeTimeRole).toString(),
              "4 hours ago");
}

}  // namespace
}  // namespace quillark::ui
