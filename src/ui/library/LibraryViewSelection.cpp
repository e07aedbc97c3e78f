// The library's selection and the user's place in the list and the grid
// while batches of results replace the clips.
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <algorithm>
#include <utility>

#include "ui/common/ClipListModel.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibraryView.h"

namespace quillark::ui {

void LibraryView::setSelection(std::set<std::int64_t> selection) {
    movedOn_.clear();
    selection_ = std::move(selection);
    applySelectionToViews();
    refresh();
}

std::vector<Clip> LibraryView::selectedClips() const {
    return clipsWithIds(selection_);
}

std::vector<Clip> LibraryView::clipsWithIds(const std::set<std::int64_t>& ids) const {
    std::vector<Clip> found;
    for (const Clip& clip : clips()) {
        if (clip.id && ids.count(*clip.id) > 0) {
            found.push_back(clip);
        }
    }
    return found;
}

void LibraryView::setClips(const std::vector<Clip>& clips, bool again) {
    const std::set<std::int64_t> selectedBefore = listedIds(selection_);
    const QModelIndex anchor = selectionAnchor();
    const std::optional<std::int64_t> anchorId =
        anchor.isValid() ? std::optional(anchor.data(ClipListModel::IdRole).toLongLong())
                         : std::nullopt;
    const std::vector<std::int64_t> afterSelection = successorsOf(anchor);
    // Where each view's current row goes when its clip leaves: to the clip
    // after it (the one that moves up into its place), else the one before.
    std::vector<std::pair<QListView*, std::vector<std::int64_t>>> successors;
    for (QListView* view : {static_cast<QListView*>(list_), static_cast<QListView*>(grid_)}) {
        successors.emplace_back(view, successorsOf(view->currentIndex()));
    }
    syncing_ = true;
    clipModel_->setImageStore(imageStore());
    clipModel_->setClips(clips);
    for (const auto& [view, candidates] : successors) {
        if (candidates.empty() || clipModel_->rowOf(candidates.front()) >= 0) {
            continue;  // no current row, or its clip is still listed
        }
        if (const auto id = firstListed(candidates)) {
            setCurrent(view, *id);
        }
    }
    syncing_ = false;
    const std::set<std::int64_t> deleted = takeDeletedHere();
    if (again) {
        moveOnAfterDelete(selectedBefore, deleted, afterSelection, anchorId);
    }
    bringBackAfterUndo();
    applySelectionToViews();
    refresh();
}

void LibraryView::moveOnAfterDelete(const std::set<std::int64_t>& selectedBefore,
                                    const std::set<std::int64_t>& deleted,
                                    const std::vector<std::int64_t>& afterSelection,
                                    std::optional<std::int64_t> anchor) {
    // Only a delete made here moves the selection on, so that a second Delete
    // takes the next clip; clips that leave for any other reason (deleted
    // elsewhere, pruned, no longer matching) leave the highlight where it was.
    // The deleted clips stay selected, unlisted: an undo brings them back so.
    if (selectedBefore.empty() || !std::includes(deleted.begin(), deleted.end(),
                                                 selectedBefore.begin(), selectedBefore.end())) {
        return;
    }
    const auto next = firstListed(afterSelection);
    if (!next || selection_.count(*next) > 0) {
        return;
    }
    selection_.insert(*next);
    movedOn_.push_back({selectedBefore, *next, anchor});
    for (QListView* view : {static_cast<QListView*>(list_), static_cast<QListView*>(grid_)}) {
        setCurrent(view, *next);
    }
}

void LibraryView::bringBackAfterUndo() {
    // Deleted clips listed again (an undo): the clip the selection moved on
    // to is let go, and the place goes back to where the delete was made.
    for (auto step = movedOn_.begin(); step != movedOn_.end();) {
        if (listedIds(step->deleted).empty()) {
            ++step;
            continue;
        }
        selection_.erase(step->next);
        if (step->anchor && clipModel_->rowOf(*step->anchor) >= 0) {
            for (QListView* view :
                 {static_cast<QListView*>(list_), static_cast<QListView*>(grid_)}) {
                setCurrent(view, *step->anchor);
            }
        }
        step = movedOn_.erase(step);
    }
}

std::set<std::int64_t> LibraryView::takeDeletedHere() {
    std::set<std::int64_t> gone;
    for (auto id = deletingHere_.begin(); id != deletingHere_.end();) {
        if (clipModel_->rowOf(*id) < 0) {
            gone.insert(*id);
            id = deletingHere_.erase(id);
        } else {
            ++id;
        }
    }
    return gone;
}

std::set<std::int64_t> LibraryView::listedIds(const std::set<std::int64_t>& ids) const {
    std::set<std::int64_t> listed;
    for (std::int64_t id : ids) {
        if (clipModel_->rowOf(id) >= 0) {
            listed.insert(id);
        }
    }
    return listed;
}

std::optional<std::int64_t> LibraryView::firstListed(const std::vector<std::int64_t>& ids) const {
    for (std::int64_t id : ids) {
        if (clipModel_->rowOf(id) >= 0) {
            return id;
        }
    }
    return std::nullopt;
}

void LibraryView::setCurrent(QListView* view, std::int64_t id) {
    const bool wasSyncing = std::exchange(syncing_, true);
    view->selectionModel()->setCurrentIndex(clipModel_->index(clipModel_->rowOf(id)),
                                            QItemSelectionModel::NoUpdate);
    syncing_ = wasSyncing;
}

QModelIndex LibraryView::selectionAnchor() const {
    // The shown view's current row when it is selected (the row last
    // clicked), else the first selected row.
    const QModelIndex current =
        (showsGrid_ ? static_cast<const QListView*>(grid_) : list_)->currentIndex();
    if (current.isValid() &&
        selection_.count(current.data(ClipListModel::IdRole).toLongLong()) > 0) {
        return current;
    }
    const auto& listed = clips();
    for (std::size_t row = 0; row < listed.size(); ++row) {
        if (listed[row].id && selection_.count(*listed[row].id) > 0) {
            return clipModel_->index(static_cast<int>(row));
        }
    }
    return {};
}

std::vector<std::int64_t> LibraryView::successorsOf(const QModelIndex& current) const {
    // The current clip first, then the ones below it, then the ones above.
    std::vector<std::int64_t> ids;
    if (!current.isValid()) {
        return ids;
    }
    const auto& listed = clips();
    const auto at = static_cast<std::size_t>(current.row());
    for (std::size_t row = at; row < listed.size(); ++row) {
        ids.push_back(listed[row].id.value_or(-1));
    }
    for (std::size_t row = at; row-- > 0;) {
        ids.push_back(listed[row].id.value_or(-1));
    }
    return ids;
}

void LibraryView::applySelectionToViews() {
    syncing_ = true;
    QItemSelection rows;
    for (std::int64_t id : selection_) {
        const int row = clipModel_->rowOf(id);
        if (row >= 0) {
            const QModelIndex index = clipModel_->index(row, 0);
            rows.select(index, index);
        }
    }
    list_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    grid_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    grid_->viewport()->update();
    syncing_ = false;
}

void LibraryView::readSelectionFromList() {
    if (syncing_) {
        return;
    }
    std::set<std::int64_t> chosen;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        chosen.insert(index.data(ClipListModel::IdRole).toLongLong());
    }
    // A click with Ctrl or Shift adds to the selection: selected clips that
    // are not listed stay selected then.
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    if (held & (Qt::ControlModifier | Qt::ShiftModifier)) {
        for (std::int64_t id : selection_) {
            if (clipModel_->rowOf(id) < 0) {
                chosen.insert(id);
            }
        }
    }
    movedOn_.clear();
    selection_ = std::move(chosen);
    grid_->selectionModel()->select(list_->selectionModel()->selection(),
                                    QItemSelectionModel::ClearAndSelect);
    refreshDetail();
    refreshToolbar();
}

// --- The content column ---

void LibraryView::selectTile(std::int64_t id, Qt::KeyboardModifiers modifiers) {
    movedOn_.clear();
    if (modifiers & Qt::ControlModifier) {
        if (selection_.erase(id) == 0) {
            selection_.insert(id);
        }
    } else {
        selection_ = {id};
    }
    applySelectionToViews();
    refresh();
}

void LibraryView::focusResults() {
    if (selection_.empty() && !clips().empty() && clips().front().id) {
        setSelection({*clips().front().id});
    }
    list_->placeCurrentOnSelection();
    list_->setFocus(Qt::OtherFocusReason);
}

}  // namespace quillark::ui
