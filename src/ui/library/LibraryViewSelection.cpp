// The library's selection and the user's place in the list and the grid
// while batches of results replace the clips.
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <algorithm>

#include "ui/common/ClipListModel.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibraryView.h"

namespace quillark::ui {

void LibraryView::setSelection(std::set<std::int64_t> selection) {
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
        for (std::int64_t id : candidates) {
            if (const int row = clipModel_->rowOf(id); row >= 0) {
                view->selectionModel()->setCurrentIndex(clipModel_->index(row),
                                                        QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    syncing_ = false;
    // The selected clips left the same search (deleted, or no longer
    // matching): the row the list moved on to is selected instead, so a
    // second Delete takes the next clip. A new search keeps the selection.
    const bool selectionGone =
        !selection_.empty() &&
        std::none_of(selection_.begin(), selection_.end(),
                     [this](std::int64_t id) { return clipModel_->rowOf(id) >= 0; });
    const QModelIndex current =
        (showsGrid_ ? static_cast<QListView*>(grid_) : list_)->currentIndex();
    if (again && selectionGone && current.isValid()) {
        if (const Clip* clip = clipModel_->clipAt(current.row()); clip && clip->id) {
            selection_ = {*clip->id};
        }
    }
    applySelectionToViews();
    refresh();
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
    selection_ = std::move(chosen);
    grid_->selectionModel()->select(list_->selectionModel()->selection(),
                                    QItemSelectionModel::ClearAndSelect);
    refreshDetail();
    refreshToolbar();
}

// --- The content column ---

void LibraryView::selectTile(std::int64_t id, Qt::KeyboardModifiers modifiers) {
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
    list_->setFocus(Qt::OtherFocusReason);
}

}  // namespace quillark::ui
