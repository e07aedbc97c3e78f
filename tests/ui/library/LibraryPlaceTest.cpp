// The library keeps the user's place while batches arrive: the current row,
// the selection, the detail's scroll; the sidebar's headers are no places.
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "LibraryFixture.h"
#include "support/QtWait.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/EmptyStateView.h"
#include "ui/common/SelectableTextView.h"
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
    EXPECT_EQ(idsOf(view.selectedClips()), (std::vector<std::int64_t>{1}));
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

// The reader's place in the detail (its scroll and the text they selected)
// stays through batches that leave the shown content alone: another clip
// arriving, and the shown clip copied or pinned from the toolbar; only the
// grid of facts follows.
TEST_F(LibraryPlaceTest, TheDetailKeepsItsScrollAndSelectionWhenOnlyTheClipsUseChanges) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    seed({{1, ClipKind::text, text, false, {}, 2}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 1));
    QApplication::setActiveWindow(controller->window());
    ui::LibraryClipList* list = view.clipList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(view.clipModel()->index(0)).center());
    ASSERT_EQ(view.selection(), (std::set<std::int64_t>{1}));
    ui::ClipPreview* preview = view.detailPreview();
    ASSERT_TRUE(settle([&] { return preview->verticalScrollBar()->maximum() > 900; }));
    auto* shown = qobject_cast<ui::SelectableTextView*>(preview->contentMembers().front());
    ASSERT_NE(shown, nullptr);
    QWidget* body = preview->widget();
    // Line 52 at the top, with "line 52" selected.
    const int lineTop =
        shown->mapTo(body, QPoint(0, 0)).y() + 52 * shown->fontMetrics().lineSpacing();
    preview->verticalScrollBar()->setValue(lineTop);
    QTextCursor cursor = shown->document()->find("line 52");
    ASSERT_FALSE(cursor.isNull());
    shown->setTextCursor(cursor);
    const auto detail = [&](const QString& label) {
        for (const auto& [name, value] : preview->detailRows()) {
            if (name == label) {
                return value;
            }
        }
        return QString();
    };
    const QString lastUsed = detail("Last used");
    const auto placeKept = [&](const char* step) {
        EXPECT_EQ(preview->widget(), body) << step;
        EXPECT_EQ(preview->verticalScrollBar()->value(), lineTop) << step;
        EXPECT_EQ(shown->textCursor().selectedText(), "line 52") << step;
    };

    capture(2, "another");
    ASSERT_TRUE(settle([&] { return view.clips().size() == 2; }));
    placeKept("a capture");

    platform.clock.setNow(platform.clock.now() + std::chrono::hours(30));
    view.copyButton()->click();
    ASSERT_TRUE(settle([&] { return detail("Last used") != lastUsed; }));
    placeKept("copied");

    view.pinButton()->click();
    ASSERT_TRUE(settle([&] { return view.pinButton()->text() == "Unpin"; }));
    placeKept("pinned");
    test::grabForReview(*controller->window(), "library-detail-kept");
}

// Only a delete made in this window moves the highlight on. A selected clip
// that leaves for another reason leaves nothing selected in the list, so the
// next Delete deletes nothing the user did not choose.
TEST_F(LibraryPlaceTest, AClipThatLeavesForAnotherReasonTakesTheSelectionWithIt) {
    const struct {
        const char* why;
        bool pinnedScope;
        std::function<void(AppModel&, std::int64_t, std::function<void()>)> leave;
    } cases[] = {
        {"deleted from the panel", false,
         [](AppModel& model, std::int64_t id, std::function<void()> done) {
             model.deleteClips({id}, false, [done](std::vector<Clip>) { done(); });
         }},
        {"pruned by retention", false,
         [](AppModel& model, std::int64_t, std::function<void()> done) {
             model.settings().setMaxClips(3);
             model.applyRetention(std::move(done));
         }},
        {"unpinned while Pinned is shown", true,
         [](AppModel& model, std::int64_t id, std::function<void()> done) {
             model.setPinned(*model.database(), false, {id}, std::move(done));
         }},
    };
    std::int64_t next = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        model->settings().setMaxClips(0);
        bool cleared = false;
        model->clearHistory([&] { cleared = true; });
        ASSERT_TRUE(settle([&] { return cleared; }));
        // Four clips, the oldest (retention's choice) first.
        std::vector<Seed> seeds;
        for (int age = 4; age >= 1; --age) {
            const std::int64_t id = next++;
            seeds.emplace_back(id, ClipKind::text, "clip " + std::to_string(id), c.pinnedScope,
                               std::nullopt, age);
        }
        seed(seeds);
        const std::int64_t chosen = seeds.front().id;
        ui::LibraryView& view = open();
        if (c.pinnedScope) {
            view.setScope(LibraryScope(LibraryScope::Case::pinned));
        }
        ASSERT_TRUE(settle([&] { return view.clipModel()->rowOf(chosen) >= 0; }));
        QApplication::setActiveWindow(controller->window());
        ui::LibraryClipList* list = view.clipList();
        list->setFocus();
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {},
            list->visualRect(view.clipModel()->index(view.clipModel()->rowOf(chosen))).center());
        ASSERT_EQ(view.selection(), (std::set<std::int64_t>{chosen}));

        bool done = false;
        c.leave(*model, chosen, [&] { done = true; });
        ASSERT_TRUE(settle([&] { return done && view.clipModel()->rowOf(chosen) < 0; }));
        const std::size_t stored = rows().size();
        EXPECT_TRUE(view.selectedClips().empty());
        EXPECT_TRUE(list->selectionModel()->selectedRows().empty());
        EXPECT_EQ(view.detail()->currentWidget(), static_cast<QWidget*>(view.detailEmpty()));

        QTest::keyClick(list, Qt::Key_Delete);
        LibraryFixture::settle();
        QApplication::processEvents();
        EXPECT_EQ(rows().size(), stored) << "the next Delete deleted nothing";
    }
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
