// The library keeps the user's place while batches arrive: the current row,
// the selection, the detail's scroll; the sidebar's headers are no places.
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>

#include "LibraryFixture.h"
#include "support/QtWait.h"
#include "ui/common/ClipPreview.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibrarySidebar.h"

namespace quillark::test {
namespace {

using ui::LibraryScope;

class LibraryPlaceTest : public LibraryFixture {
  protected:
    // Batches come through the model's executor, images through Qt's loop.
    bool settle(const std::function<bool()>& done) {
        return waitQt([&] {
            platform.main.runAll();
            return done();
        });
    }
    std::int64_t currentId(QListView* view) {
        const QModelIndex current = view->currentIndex();
        return current.isValid() ? current.data(ui::ClipListModel::IdRole).toLongLong() : -1;
    }
    void capture(std::int64_t id, const std::string& text) {
        Clip clip = clipOf({id, ClipKind::text, text}, platform.clock.now());
        bool done = false;
        model->restoreClips({clip}, [&] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
    }
};

TEST_F(LibraryPlaceTest, DownAfterABatchMovesOnFromTheCurrentRowInListAndGrid) {
    seed({{1, ClipKind::text, "one", false, {}, 4},
          {2, ClipKind::text, "two", false, {}, 3},
          {3, ClipKind::text, "three", false, {}, 2},
          {4, ClipKind::text, "four", false, {}, 1}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 4));
    QApplication::setActiveWindow(controller->window());

    // The list: rows 4 3 2 1; on "three", a capture arrives on top.
    ui::LibraryClipList* list = view.clipList();
    list->setFocus();
    view.setSelection({3});
    list->setCurrentIndex(view.clipModel()->index(view.clipModel()->rowOf(3)));
    capture(9, "new");
    ASSERT_TRUE(settle([&] { return view.clips().size() == 5; }));
    EXPECT_EQ(currentId(list), 3);
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{3}));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(currentId(list), 2);
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{2}));

    // Delete, then Delete again: the second takes the next clip, not the newest.
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(settle([&] { return view.clips().size() == 4; }));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1}));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(settle([&] { return view.clips().size() == 3; }));
    std::vector<std::int64_t> left;
    for (const Clip& clip : view.clips()) {
        left.push_back(*clip.id);
    }
    EXPECT_EQ(left, (std::vector<std::int64_t>{9, 4, 3}));

    // The grid: its current tile survives a batch in the same way.
    view.setShowsGrid(true);
    ui::LibraryClipGrid* grid = view.clipGrid();
    grid->setFocus();
    grid->setCurrentIndex(view.clipModel()->index(view.clipModel()->rowOf(4)));
    capture(10, "newer");
    ASSERT_TRUE(settle([&] { return view.clips().size() == 4; }));
    EXPECT_EQ(currentId(grid), 4);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(currentId(grid), 3);
}

TEST_F(LibraryPlaceTest, TheDetailKeepsItsScrollWhenABatchLeavesItsClipAlone) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    seed({{1, ClipKind::text, text, false, {}, 2}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 1));
    view.setSelection({1});
    ui::ClipPreview* preview = view.detailPreview();
    ASSERT_TRUE(settle([&] { return preview->verticalScrollBar()->maximum() > 300; }));
    QWidget* body = preview->widget();
    preview->verticalScrollBar()->setValue(300);

    capture(2, "another");
    ASSERT_TRUE(settle([&] { return view.clips().size() == 2; }));
    EXPECT_EQ(preview->widget(), body);
    EXPECT_EQ(preview->verticalScrollBar()->value(), 300);

    // A change to the shown clip itself shows it afresh.
    bool pinned = false;
    model->setPinned(*model->database(), true, {1}, [&] { pinned = true; });
    ASSERT_TRUE(settle([&] { return pinned && view.selectedClips().front().pinned; }));
    EXPECT_NE(preview->widget(), body);
}

TEST_F(LibraryPlaceTest, SidebarHeadersCannotBeSelectedByClickOrKeys) {
    seed({{1, ClipKind::text, "one"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 1));
    QApplication::setActiveWindow(controller->window());
    QListView* sidebar = view.sidebar()->list();
    QStandardItemModel* rows = view.sidebar()->rows();
    const auto rowOf = [&](const QString& text) { return rows->findItems(text).front()->row(); };
    view.setScope(LibraryScope(LibraryScope::Case::pinned));
    const int searches = view.searchesStarted();

    for (const char* header : {"Kinds", "Date"}) {
        const QPoint at = sidebar->visualRect(rows->index(rowOf(header), 0)).center();
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(view.scope(), LibraryScope(LibraryScope::Case::pinned)) << header;
    }
    EXPECT_EQ(view.searchesStarted(), searches);

    // Down from "Pinned" steps over "Kinds" onto "Text".
    sidebar->setFocus();
    QTest::keyClick(sidebar, Qt::Key_Down);
    EXPECT_EQ(view.scope(), LibraryScope(LibraryScope::Case::text));
    QTest::keyClick(sidebar, Qt::Key_Up);
    EXPECT_EQ(view.scope(), LibraryScope(LibraryScope::Case::pinned));
}

}  // namespace
}  // namespace quillark::test
