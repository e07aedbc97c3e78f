#pragma once

#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/Clip.h"
#include "store/ClipSort.h"
#include "store/ImageStore.h"
#include "ui/common/LibraryScope.h"
#include "ui/library/LibraryQueryKey.h"
#include "ui/library/LibraryServices.h"

class QAbstractButton;
class QAction;
class QModelIndex;
class QButtonGroup;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QUndoStack;

namespace quillark {
class AppModel;
class ApplicationCatalog;
class SearchStream;
}  // namespace quillark

namespace quillark::ui {

class ClipImageLoader;
class ClipListModel;
class ClipPreview;
class EmptyStateView;
class KindPicker;
class LibraryClipGrid;
class LibraryClipList;
class LibrarySidebar;
class QuickLookWindow;

// The library: sidebar sections, the clips of the current search as a list
// or a grid, and the selected clip in detail. The search field, section, kind
// and sort form the search's key; each change of the key restarts a live
// search whose lists replace the shown clips. All state lives as long as the
// view; every change to clips goes through the application model.
class LibraryView : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kShowsGridKey = "libraryShowsGrid";

    LibraryView(AppModel& model, LibraryServices services, QUndoStack& undoStack,
                QWidget* parent = nullptr);
    ~LibraryView() override;

    // --- State ---
    const std::optional<LibraryScope>& scope() const { return scope_; }
    void setScope(std::optional<LibraryScope> scope);
    std::string query() const;
    void setQuery(const std::string& query);
    const LibraryScope& kind() const { return kind_; }
    void setKind(const LibraryScope& kind);
    ClipSort sort() const { return sort_; }
    void setSort(ClipSort sort);
    bool showsGrid() const { return showsGrid_; }
    void setShowsGrid(bool grid);
    const std::vector<Clip>& clips() const;
    const std::set<std::int64_t>& selection() const { return selection_; }
    void setSelection(std::set<std::int64_t> selection);
    const std::optional<QUrl>& quickLookURL() const { return quickLookURL_; }

    LibraryQueryKey queryKey() const;
    bool isSearching() const;
    // The listed clips whose identifiers are selected, in list order.
    std::vector<Clip> selectedClips() const;
    // How many searches were started (each change of the key starts one).
    int searchesStarted() const { return searchesStarted_; }

    // --- The content column ---
    // A single click on a grid tile: Ctrl toggles it, else it alone is selected.
    void selectTile(std::int64_t id, Qt::KeyboardModifiers modifiers);
    // Return in the search field: select the first clip when none is, focus the list.
    void focusResults();
    // Space: whether it was handled.
    bool toggleQuickLook();

    // --- Actions (LibraryViewActions.cpp) ---
    // The context menu for `clips`, built now.
    std::unique_ptr<QMenu> contextMenu(const std::vector<Clip>& clips);
    void paste(const std::vector<Clip>& clips);
    void copy(const std::vector<Clip>& clips);
    // Pins the clips unless all are pinned, then unpins them.
    void setPinned(bool allPinned, const std::vector<Clip>& clips);
    // The toolbar's form: the whole selection, listed or not.
    void setSelectionPinned(bool allPinned);
    void openLinks(const std::vector<QUrl>& links);
    void showInFileManager(const QStringList& paths);
    void deleteWithUndo(const std::vector<Clip>& clips);

    // True also for no clips.
    static bool allPinned(const std::vector<Clip>& clips);
    static std::vector<QUrl> links(const std::vector<Clip>& clips);
    // The clips' files, then their stored images.
    QStringList fileManagerPaths(const std::vector<Clip>& clips) const;

    // --- Parts, for the window and for tests ---
    QToolBar* toolbar() const { return toolbar_; }
    QLineEdit* searchField() const { return searchField_; }
    LibrarySidebar* sidebar() const { return sidebar_; }
    LibraryClipList* clipList() const { return list_; }
    LibraryClipGrid* clipGrid() const { return grid_; }
    ClipListModel* clipModel() const { return clipModel_; }
    EmptyStateView* emptyState() const { return emptyState_; }
    ClipPreview* detailPreview() const { return preview_; }
    EmptyStateView* detailEmpty() const { return detailEmpty_; }
    QStackedWidget* detail() const { return detail_; }
    QuickLookWindow* quickLook() const { return quickLook_; }
    QToolButton* sortButton() const { return sortButton_; }
    QToolButton* pinButton() const { return pinButton_; }
    QToolButton* copyButton() const { return copyButton_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    QAbstractButton* listButton() const;
    QAbstractButton* gridButton() const;
    KindPicker* kindPicker() const { return kindPicker_; }
    QAction* deleteAction() const { return deleteAction_; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    static constexpr int kListPage = 0;
    static constexpr int kGridPage = 1;
    static constexpr int kPreviewPage = 0;
    static constexpr int kNoPreviewPage = 1;

    // --- Layout (LibraryViewLayout.cpp) ---
    QWidget* buildContent();
    QWidget* buildDetail();
    void buildToolbar();
    void connectModel();

    // --- Selection and place (LibraryViewSelection.cpp) ---
    // `again`: a later batch of the running search (not its first).
    void setClips(const std::vector<Clip>& clips, bool again);
    void applySelectionToViews();
    std::vector<std::int64_t> successorsOf(const QModelIndex& current) const;
    void moveOnAfterDelete(const std::set<std::int64_t>& selectedBefore,
                           const std::set<std::int64_t>& deleted,
                           const std::vector<std::int64_t>& afterSelection,
                           std::optional<std::int64_t> anchor);
    void bringBackAfterUndo();
    // The clips this window deleted that have left the list since the last batch.
    std::set<std::int64_t> takeDeletedHere();
    std::set<std::int64_t> listedIds(const std::set<std::int64_t>& ids) const;
    std::optional<std::int64_t> firstListed(const std::vector<std::int64_t>& ids) const;
    void setCurrent(QListView* view, std::int64_t id);
    QModelIndex selectionAnchor() const;
    void readSelectionFromList();
    std::vector<Clip> clipsWithIds(const std::set<std::int64_t>& ids) const;

    // --- Actions (LibraryViewActions.cpp) ---
    void openMenu(const QModelIndex& index, const QPoint& global, bool fromGrid);
    // A double click: a row pastes the selection it belongs to, a tile itself.
    void activate(const QModelIndex& index);

    std::optional<ImageStore> imageStore() const;
    void restartSearchIfNeeded();
    void refresh();
    void refreshContent();
    void refreshDetail();
    void refreshToolbar();
    bool allPinnedSelection() const;
    void closeQuickLook();

    AppModel& model_;
    LibraryServices services_;
    QUndoStack& undoStack_;
    std::optional<LibraryScope> scope_ = LibraryScope();
    LibraryScope kind_;
    ClipSort sort_ = ClipSort::lastUsed;
    bool showsGrid_ = false;
    std::set<std::int64_t> selection_;
    // Clips a delete from this window asked to remove, until a batch shows
    // them gone (or the delete reports it removed them not).
    std::set<std::int64_t> deletingHere_;
    // Each time a delete from here moved the selection on: what it deleted,
    // the clip it moved on to and the row that was current. Forgotten when
    // the user chooses a selection.
    struct MovedOn {
        std::set<std::int64_t> deleted;
        std::int64_t next;
        std::optional<std::int64_t> anchor;
    };
    std::vector<MovedOn> movedOn_;
    std::optional<QUrl> quickLookURL_;

    std::optional<LibraryQueryKey> runningKey_;
    std::unique_ptr<SearchStream> stream_;
    int searchesStarted_ = 0;
    bool batchArrived_ = false;
    bool syncing_ = false;

    ClipImageLoader* images_;
    ClipListModel* clipModel_;
    LibrarySidebar* sidebar_;
    QToolBar* toolbar_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QStackedWidget* content_ = nullptr;
    LibraryClipList* list_ = nullptr;
    LibraryClipGrid* grid_ = nullptr;
    EmptyStateView* emptyState_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    ClipPreview* preview_ = nullptr;
    EmptyStateView* detailEmpty_ = nullptr;
    QuickLookWindow* quickLook_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QToolButton* pinButton_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
    QList<QAction*> sortActions_;
    QButtonGroup* viewButtons_ = nullptr;
    KindPicker* kindPicker_ = nullptr;
    QAction* deleteAction_ = nullptr;
};

}  // namespace quillark::ui
