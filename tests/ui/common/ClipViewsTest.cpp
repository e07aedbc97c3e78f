#include <QListView>
#include <QMimeData>

#include <gtest/gtest.h>

#include <fstream>

#include "support/Dates.h"
#include "support/Grab.h"
#include "support/Images.h"
#include "support/TempDir.h"
#include "ui/common/ClipKindText.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipRow.h"
#include "ui/common/ClipTile.h"

namespace quillark::ui {
namespace {

using namespace std::chrono_literals;

const Date kNow = test::utcDate("2026-06-10T12:00:00");

Clip makeClip(std::int64_t id, ClipKind kind, std::optional<std::string> text) {
    Clip clip;
    clip.id = id;
    clip.kind = kind;
    clip.text = std::move(text);
    clip.createdAt = kNow - 3h;
    clip.lastUsedAt = kNow - 2h;
    return clip;
}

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

TEST(ClipRowTest, AccessibilityTextAndDisplayTitle) {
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
        EXPECT_EQ(ClipRow::accessibilityText(c.clip, QStringLiteral("2 hours ago")).toStdString(),
                  c.accessibility);
        EXPECT_EQ(ClipKindText::displayTitle(c.clip).toStdString(), c.title);
        EXPECT_EQ(ClipTile::accessibilityLabel(c.clip).toStdString(), c.tileLabel);
    }
}

class ClipListModelTest : public ::testing::Test {
  protected:
    ClipListModelTest() {
        std::ofstream(dir.path() / "wide.png", std::ios::binary) << test::encodeImage(256, 32);
        model.setTimeZone(QTimeZone::utc());
    }

    test::TempDir dir;
    Date now = kNow;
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
    EXPECT_EQ(model.rowOf(2), 1);
    EXPECT_EQ(model.rowOf(99), -1);
    EXPECT_EQ(at(1, Qt::AccessibleTextRole).toString(),
              "Text, world, pinned, from Text Editor, 2 hours ago");

    // Without a store no thumbnail loads; with one, the row's thumbnail does.
    EXPECT_TRUE(at(2, ClipListModel::ThumbnailRole).value<QImage>().isNull());
    model.setImageStore(ImageStore(dir.path(), nullptr));
    EXPECT_EQ(at(2, ClipListModel::ThumbnailRole).value<QImage>().size(), QSize(256, 32));
    EXPECT_TRUE(at(0, ClipListModel::ThumbnailRole).value<QImage>().isNull());

    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0)}));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->text(), "hello");
}

TEST_F(ClipListModelTest, TileBoxShowsTheTextElseTheURL) {
    Clip link = makeClip(1, ClipKind::url, std::nullopt);
    link.url = "https://example.com";
    EXPECT_EQ(ClipTile::boxText(link), "https://example.com");
    EXPECT_EQ(ClipTile::boxText(makeClip(2, ClipKind::file, "/a\n/b")), "/a\n/b");
    EXPECT_EQ(ClipTile::boxText(makeClip(3, ClipKind::image, std::nullopt)), "");
    const std::string huge(1'000'000, 'x');
    EXPECT_LE(ClipTile::boxText(makeClip(4, ClipKind::text, huge)).size(), 2000);
}

TEST_F(ClipListModelTest, RowsAndTilesPaint) {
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
    model.setClips({text, link, wide, tall, files});

    QListView list;
    ClipRow row;
    list.setModel(&model);
    list.setItemDelegate(&row);
    list.resize(320, 280);
    list.show();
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
    EXPECT_EQ(row.sizeHint(QStyleOptionViewItem(), model.index(0)).height(), 48);
}

}  // namespace
}  // namespace quillark::ui
