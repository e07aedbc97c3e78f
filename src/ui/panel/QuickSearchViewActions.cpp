// The things the panel does to a clip: paste, pin, delete, and the results'
// context menu. Each goes through the application model.
#include <QMenu>

#include "model/AppModel.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark::ui {

void QuickSearchView::paste(const Clip& clip) {
    // The panel goes first: the keystroke must reach the application behind it.
    const Clip pasted = clip;
    const QuickPaste::Steps steps = pasteSteps_;
    if (close_) {
        close_();
    }
    QuickPaste::paste(pasted, steps);
}

void QuickSearchView::pasteSelected() {
    if (const Clip* clip = selectedClip()) {
        paste(*clip);
    }
}

void QuickSearchView::togglePin(const Clip& clip) {
    AppDatabase* database = model_.database();
    if (!clip.id || database == nullptr) {
        return;
    }
    model_.setPinned(*database, !clip.pinned, {*clip.id});
}

void QuickSearchView::togglePinSelected() {
    if (const Clip* clip = selectedClip()) {
        togglePin(*clip);
    }
}

void QuickSearchView::deleteClip(std::optional<std::int64_t> id) {
    if (!id) {
        return;
    }
    model_.deleteClips({*id}, false);
}

void QuickSearchView::deleteSelected() {
    if (selectedClip() != nullptr) {
        deleteClip(selection_);
    }
}

QMenu* QuickSearchView::contextMenu(std::int64_t id) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Clip* listed = listedClip(id);
    if (listed == nullptr) {
        return menu;
    }
    const Clip clip = *listed;
    connect(menu->addAction(QStringLiteral("Paste")), &QAction::triggered, this,
            [this, clip] { paste(clip); });
    connect(menu->addAction(clip.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")),
            &QAction::triggered, this, [this, clip] { togglePin(clip); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
            [this, clip] { deleteClip(clip.id); });
    return menu;
}

}  // namespace quillark::ui
