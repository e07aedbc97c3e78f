// The library's actions over the real model: the context menu, paste, and
// the delete that can be undone.
#include <QAction>
#include <QMenu>
#include <QUndoStack>

#include "LibraryFixture.h"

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

TEST_F(LibraryActionsTest, PastingTwoTextClipsPastesOneText) {
    seed({{1, ClipKind::text, "a", false, {}, 2}, {2, ClipKind::text, "b", false, {}, 1}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    std::vector<Clip> clips = view.clips();
    std::reverse(clips.begin(), clips.end());
    view.paste(clips);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "a\nb");
}

TEST_F(LibraryActionsTest, DeletingThreeThenUndoingBringsThemBackSelected) {
    seed({{1, ClipKind::text, "one"},
          {2, ClipKind::text, "two"},
          {3, ClipKind::text, "three"},
          {4, ClipKind::text, "four"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 4));
    QUndoStack& undo = *controller->window()->undoStack();
    view.setSelection({1, 2, 3});
    view.deleteAction()->trigger();
    ASSERT_TRUE(listed(view, 1));
    ASSERT_TRUE(settleUntil([&] { return undo.canUndo(); }));
    EXPECT_EQ(undo.undoText(), "Delete Clips");
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1, 2, 3}));

    controller->window()->undoAction()->trigger();
    ASSERT_TRUE(listed(view, 4));
    EXPECT_EQ(idsOf(view.selectedClips()).size(), 3u);
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(undo.canRedo());
    EXPECT_FALSE(undo.canUndo());

    view.deleteWithUndo(pick(view, {4}));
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
