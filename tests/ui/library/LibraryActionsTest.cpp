// The library's actions over the real model: the context menu, paste, and
// the delete that can be undone.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <fstream>

#include "LibraryFixture.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"

namespace quillark::test {
namespace {

class LibraryActionsTest : public LibraryFixture {
  protected:
    static QStringList labels(QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions()) {
            texts << (action->isSeparator() ? QString("|") : action->text());
        }
        return texts;
    }
    // Opens the context menu over the clip `id` of the list (or grid) as a
    // right click does, and chooses `item` in it as the user would. Returns
    // the menu's labels.
    QStringList chooseInMenu(ui::LibraryView& view, std::int64_t id, const QString& item) {
        QAbstractItemView* clips = view.showsGrid()
                                       ? static_cast<QAbstractItemView*>(view.clipGrid())
                                       : static_cast<QAbstractItemView*>(view.clipList());
        const QModelIndex index = clips->model()->index(view.clipModel()->rowOf(id), 0);
        const QPoint at = clips->visualRect(index).center();
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            shown = labels(*menu);
            for (QAction* action : menu->actions()) {
                if (action->text() == item) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, clips->viewport()->mapToGlobal(at));
        QApplication::sendEvent(clips->viewport(), &event);
        return shown;
    }
    std::set<std::int64_t> pinnedIds() {
        std::set<std::int64_t> ids;
        for (const Clip& clip : rows()) {
            if (clip.pinned) {
                ids.insert(*clip.id);
            }
        }
        return ids;
    }

    std::vector<Clip> pick(ui::LibraryView& view, std::set<std::int64_t> ids) {
        std::vector<Clip> found;
        for (const Clip& clip : view.clips()) {
            if (ids.count(*clip.id) > 0) {
                found.push_back(clip);
            }
        }
        return found;
    }
};

TEST_F(LibraryActionsTest, MenuLabelsFollowTheClipsTheyApplyTo) {
    seed({{1, ClipKind::text, "a", true},
          {2, ClipKind::text, "b", true},
          {3, ClipKind::text, "c"},
          {4, ClipKind::url, "https://example.com/one"},
          {5, ClipKind::url, "https://example.com/two"},
          {6, ClipKind::file, "/home/user/picture.png", false, {}, 0, "images/6.png"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 6));
    const QString tail = "|,Delete";
    struct Row {
        std::set<std::int64_t> ids;
        QString labels;
    };
    for (const Row& row : std::vector<Row>{
             {{1, 2}, "Paste,Copy,Unpin," + tail},
             {{1, 3}, "Paste,Copy,Pin," + tail},
             {{}, "Paste,Copy,Unpin," + tail},
             {{4}, "Paste,Copy,Pin,Open Link," + tail},
             {{4, 5}, "Paste,Copy,Pin,Open Links," + tail},
             {{6}, "Paste,Copy,Pin,Show in File Manager," + tail},
         }) {
        auto menu = view.contextMenu(pick(view, row.ids));
        EXPECT_EQ(labels(*menu).join(','), row.labels);
    }
    const QStringList paths = view.fileManagerPaths(pick(view, {6}));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0], "/home/user/picture.png");
    EXPECT_EQ(paths[1].toStdString(), (data.path() / "images/6.png").string())
        << "the stored image follows the file";
}

// The menu applies to the clip under the pointer, or to the whole listed
// selection when that clip is part of it; each item does what it says.
TEST_F(LibraryActionsTest, MenuItemsActOnTheClickedClipOrItsSelection) {
    const std::string file = (data.path() / "report.txt").string();
    std::ofstream(file) << "report";
    seed({{1, ClipKind::text, "alpha", true, {}, 1},
          {2, ClipKind::text, "beta", true, {}, 2},
          {3, ClipKind::url, "https://example.com/one", false, {}, 3},
          {4, ClipKind::url, "https://example.com/two", false, {}, 4},
          {5, ClipKind::file, file, false, {}, 5, "Images/5.png"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 5));
    const std::vector<std::int64_t> order = idsOf(view.clips());
    ASSERT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

    struct Case {
        const char* what;
        bool grid;
        std::set<std::int64_t> selection;
        std::int64_t clicked;
        const char* item;
    };
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        view.setShowsGrid(c.grid);
        view.setSelection(c.selection);
        const QStringList shown = chooseInMenu(view, c.clicked, c.item);
        EXPECT_TRUE(shown.contains(c.item)) << shown.join(',').toStdString();
        EXPECT_EQ(view.selection(), c.selection) << "the menu leaves the selection";
    };

    run({"copy the selection it was opened on", false, {2, 4}, 4, "Copy"});
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "beta\nhttps://example.com/two");
    run({"copy a clip outside the selection", false, {2, 4}, 1, "Copy"});
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "alpha");

    run({"open the links of the selection", false, {1, 3, 4}, 3, "Open Links"});
    EXPECT_EQ(platform.workspace.openedURLs,
              (std::vector<std::string>{"https://example.com/one", "https://example.com/two"}));
    run({"open the link of a tile", true, {1}, 4, "Open Link"});
    EXPECT_EQ(platform.workspace.openedURLs.back(), "https://example.com/two");
    EXPECT_EQ(platform.workspace.openedURLs.size(), 3u);

    run({"reveal a file and its stored image", false, {}, 5, "Show in File Manager"});
    ASSERT_EQ(fileManager.revealed.size(), 1u);
    EXPECT_EQ(fileManager.revealed[0],
              (std::vector<std::filesystem::path>{file, data.path() / "Images/5.png"}));

    run({"pin a clip outside a pinned selection", false, {1, 2}, 3, "Pin"});
    ASSERT_TRUE(settleUntil([&] { return pinnedIds() == std::set<std::int64_t>{1, 2, 3}; }));
    run({"unpin the selection it was opened on", true, {1, 2}, 2, "Unpin"});
    ASSERT_TRUE(settleUntil([&] { return pinnedIds() == std::set<std::int64_t>{3}; }));
    run({"one unpinned clip makes it pin all", false, {3, 4}, 3, "Pin"});
    ASSERT_TRUE(settleUntil([&] { return pinnedIds() == std::set<std::int64_t>{3, 4}; }));
}

// The toolbar pins the whole selection, listed or not; Copy and Delete take
// only the selected clips that are listed.
TEST_F(LibraryActionsTest, ToolbarPinsSelectedClipsThatAreNoLongerListed) {
    seed({{1, ClipKind::text, "alpha"}, {2, ClipKind::text, "beta"}, {3, ClipKind::text, "gamma"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 3));
    view.setSelection({1, 2});
    view.setQuery("alpha");
    ASSERT_TRUE(listed(view, 1));
    EXPECT_EQ(view.pinButton()->text(), "Pin");
    EXPECT_TRUE(view.pinButton()->isEnabled());

    view.pinButton()->click();
    ASSERT_TRUE(settleUntil([&] { return pinnedIds() == std::set<std::int64_t>{1, 2}; }));
    ASSERT_TRUE(settleUntil([&] { return view.pinButton()->text() == "Unpin"; }));

    view.copyButton()->click();
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "alpha");
    view.deleteButton()->click();
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 2; }));
    EXPECT_EQ(idsOf(rows()), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(LibraryActionsTest, PastingTwoTextClipsPastesOneText) {
    seed({{1, ClipKind::text, "a", false, {}, 2}, {2, ClipKind::text, "b", false, {}, 1}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    std::vector<Clip> clips = view.clips();
    std::reverse(clips.begin(), clips.end());
    view.paste(clips);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "a\nb");
}

// Chosen with the mouse as a user does: a click, then Shift+click two rows up.
TEST_F(LibraryActionsTest, DeletingThreeThenUndoingBringsThemBackSelected) {
    seed({{1, ClipKind::text, "one", false, {}, 1},
          {2, ClipKind::text, "two", false, {}, 2},
          {3, ClipKind::text, "three", false, {}, 3},
          {4, ClipKind::text, "four", false, {}, 4},
          {5, ClipKind::text, "five", false, {}, 5}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 5));
    QApplication::setActiveWindow(controller->window());
    ui::LibraryClipList* list = view.clipList();
    const auto rowCentre = [&](std::int64_t id) {
        return list->visualRect(view.clipModel()->index(view.clipModel()->rowOf(id))).center();
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(2));
    ASSERT_EQ(view.selection(), (std::set<std::int64_t>{2, 3, 4}));
    QUndoStack& undo = *controller->window()->undoStack();

    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(listed(view, 2));
    ASSERT_TRUE(settleUntil([&] { return undo.canUndo(); }));
    EXPECT_EQ(undo.undoText(), "Delete Clips");
    // The highlight moved on to the clip that took their place, so that a
    // second Delete would take it; the deleted ones are still chosen.
    EXPECT_EQ(idsOf(view.selectedClips()), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{2, 3, 4, 5}));

    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(listed(view, 5));
    EXPECT_EQ(idsOf(view.selectedClips()), (std::vector<std::int64_t>{2, 3, 4}));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{2, 3, 4}));
    std::set<std::int64_t> highlighted;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        highlighted.insert(index.data(ui::ClipListModel::IdRole).toLongLong());
    }
    EXPECT_EQ(highlighted, (std::set<std::int64_t>{2, 3, 4}));
    EXPECT_FALSE(undo.canRedo());
    EXPECT_FALSE(undo.canUndo());

    EXPECT_EQ(list->currentIndex().data(ui::ClipListModel::IdRole).toLongLong(), 2)
        << "the place is back where the delete was made";

    view.deleteWithUndo(pick(view, {5}));
    ASSERT_TRUE(settleUntil([&] { return undo.canUndo(); }));
    EXPECT_EQ(undo.undoText(), "Delete Clip");
}

TEST_F(LibraryActionsTest, ADeleteThatRemovesNothingLeavesNoUndoStep) {
    seed({{1, ClipKind::text, "one"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 1));
    QUndoStack& undo = *controller->window()->undoStack();
    // Only a clip that is no longer listed is selected.
    view.setSelection({42});
    view.deleteAction()->trigger();
    // A clip that is already gone from the database.
    Clip gone = view.clips().front();
    gone.id = 77;
    view.deleteWithUndo({gone});
    settle();
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(view.clips().size(), 1u);
}

}  // namespace
}  // namespace quillark::test
