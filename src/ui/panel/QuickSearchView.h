#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/Clip.h"
#include "ui/common/LibraryScope.h"
#include "ui/panel/QuickPaste.h"

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QShortcut;
class QStackedWidget;

namespace quillark {
class AppModel;
class SearchStream;
}  // namespace quillark

namespace quillark::ui {

class ClipImageLoader;
class ClipListModel;
class ClipPreview;
class ClipboardAccessBanner;
class ElidedLabel;
class EmptyStateView;
class KindPicker;
class ResultRow;

// The quick-search panel's content: a search field with a kind picker, the
// live results on the left, the highlighted clip's preview on the right and
// the actions below. Keyboard first: typing searches, Up and Down move the
// highlight, Return pastes, Escape closes. A new view is made for every show
// of the panel, so its state always starts empty; it may be made, and its
// first list fetched, ahead of the show.
class QuickSearchView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 440;
    static constexpr int kListWidth = 320;
    static constexpr std::int64_t kResultLimit = 200;

    QuickSearchView(AppModel& model, std::function<void()> close, QWidget* parent = nullptr);
    ~QuickSearchView() override;

    // Starts the search while the view waits, hidden, for its first show:
    // the list is kept current meanwhile, so that the show paints it at once.
    void prepare();
    // Whether the view has been shown (a view is shown once).
    bool wasShown() const { return started_; }

    const QString& query() const { return query_; }
    const LibraryScope& kind() const { return kind_; }
    const std::vector<Clip>& results() const;
    std::optional<std::int64_t> selection() const { return selection_; }
    // The highlighted result, if it is listed.
    const Clip* selectedClip() const;

    // Moves the highlight by one result (-1 up, +1 down), clamped at both ends;
    // without a highlight either direction takes the first result.
    void moveSelection(int delta);
    void setSelection(std::optional<std::int64_t> selection);

    // The actions.
    void paste(const Clip& clip);
    void pasteSelected();
    void togglePin(const Clip& clip);
    void togglePinSelected();
    void deleteClip(std::optional<std::int64_t> id);
    void deleteSelected();
    // The context menu of the listed clip `id` (empty when it is not listed);
    // owned by this view, deleted when it closes.
    QMenu* contextMenu(std::int64_t id);

    // Replaces the paste's steps (tests record their order).
    void setPasteSteps(QuickPaste::Steps steps) { pasteSteps_ = std::move(steps); }

    QLineEdit* searchField() const { return field_; }
    KindPicker* kindPicker() const { return picker_; }
    QListView* resultsList() const { return list_; }
    ClipboardAccessBanner* banner() const { return banner_; }
    ElidedLabel* statusLine() const { return status_; }
    // Why new clips can't be saved, above the status line; hidden while they can.
    ElidedLabel* saveProblemLine() const { return problem_; }
    EmptyStateView* emptyState() const { return empty_; }
    ClipPreview* preview() const { return preview_; }
    QPushButton* pasteButton() const { return pasteButton_; }
    QPushButton* pinButton() const { return pinButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QWidget* footer() const { return footer_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* makeSearchBar();
    QWidget* makeResults();
    QWidget* makeFooter();
    void showRecentClips();
    void runSearch();
    // `update`: a later batch of the search whose list is shown.
    void applyBatch(const std::vector<Clip>& clips, bool update);
    // Whether `top`, at the top of a new list, is a copy made before the
    // panel first appeared and after the clip on top of the list shown, that
    // this list lacks: new to it, or listed from before it was copied again.
    bool copiedBeforeTheShow(const Clip& top) const;
    void selectionChanged();
    void scrollToSelection();
    void refreshPreview();
    void refreshFooter();
    void refreshStatus();
    const Clip* listedClip(std::int64_t id) const;

    AppModel& model_;
    std::function<void()> close_;
    QuickPaste::Steps pasteSteps_;
    QString query_;
    LibraryScope kind_;
    std::optional<std::int64_t> selection_;
    bool started_ = false;
    bool previewBuilt_ = false;
    // A batch of this view's own search has arrived.
    bool answered_ = false;
    // The list shows the model's recent clips until the search answers.
    bool provisional_ = false;
    // The highlight is where the user put it (a key or a click), not where a
    // list put it.
    bool userMoved_ = false;
    // When the panel first appeared: copies made before it (noticed before
    // it, however much later they were stored) count as made before the
    // panel opened.
    std::optional<Date> shownAt_;
    std::unique_ptr<SearchStream> stream_;

    ClipImageLoader* images_ = nullptr;
    ClipListModel* results_ = nullptr;
    ResultRow* rowDelegate_ = nullptr;
    ClipboardAccessBanner* banner_ = nullptr;
    KindPicker* picker_ = nullptr;
    QLineEdit* field_ = nullptr;
    ElidedLabel* problem_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QListView* list_ = nullptr;
    QStackedWidget* pane_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    ClipPreview* preview_ = nullptr;
    QWidget* footer_ = nullptr;
    QPushButton* pasteButton_ = nullptr;
    QPushButton* pinButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QShortcut* pinShortcut_ = nullptr;
    QShortcut* deleteShortcut_ = nullptr;
};

}  // namespace quillark::ui
