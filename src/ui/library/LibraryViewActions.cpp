// The library's actions on clips: the context menu, paste, copy, pin, links,
// the file manager and the undoable delete.
#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QUndoStack>

#include "model/AppModel.h"
#include "platform/FileManager.h"
#include "ui/common/ClipConversions.h"
#include "ui/common/ClipListModel.h"
#include "ui/library/DeleteClipsCommand.h"
#include "ui/library/LibraryView.h"

namespace quillark::ui {

namespace {

std::set<std::int64_t> idsOf(const std::vector<Clip>& clips) {
    std::set<std::int64_t> ids;
    for (const Clip& clip : clips) {
        if (clip.id) {
            ids.insert(*clip.id);
        }
    }
    return ids;
}

}  // namespace

bool LibraryView::allPinned(const std::vector<Clip>& clips) {
    return std::all_of(clips.begin(), clips.end(), [](const Clip& clip) { return clip.pinned; });
}

std::vector<QUrl> LibraryView::links(const std::vector<Clip>& clips) {
    std::vector<QUrl> found;
    for (const Clip& clip : clips) {
        if (auto url = ClipConversions::linkURL(clip)) {
            found.push_back(std::move(*url));
        }
    }
    return found;
}

QStringList LibraryView::fileManagerPaths(const std::vector<Clip>& clips) const {
    QStringList paths;
    for (const Clip& clip : clips) {
        for (const FileURL& file : clip.fileURLs()) {
            paths << QString::fromStdString(file.path());
        }
    }
    const ImageStore* store = model_.imageStore();
    if (store == nullptr) {
        return paths;
    }
    for (const Clip& clip : clips) {
        // A stored path that would leave the image folder is never shown.
        if (clip.imagePath && ImageStore::isConfined(*clip.imagePath)) {
            paths << QString::fromStdString(store->fileURL(*clip.imagePath).string());
        }
    }
    return paths;
}

std::unique_ptr<QMenu> LibraryView::contextMenu(const std::vector<Clip>& clips) {
    auto menu = std::make_unique<QMenu>(this);
    const bool pinned = allPinned(clips);
    const std::vector<QUrl> urls = links(clips);
    const QStringList paths = fileManagerPaths(clips);
    connect(menu->addAction(tr("Paste")), &QAction::triggered, this,
            [this, clips] { paste(clips); });
    connect(menu->addAction(tr("Copy")), &QAction::triggered, this, [this, clips] { copy(clips); });
    connect(menu->addAction(pinned ? tr("Unpin") : tr("Pin")), &QAction::triggered, this,
            [this, pinned, clips] { setPinned(pinned, clips); });
    if (!urls.empty()) {
        connect(menu->addAction(urls.size() == 1 ? tr("Open Link") : tr("Open Links")),
                &QAction::triggered, this, [this, urls] { openLinks(urls); });
    }
    if (!paths.isEmpty()) {
        connect(menu->addAction(tr("Show in File Manager")), &QAction::triggered, this,
                [this, paths] { showInFileManager(paths); });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Delete"));
    remove->setProperty("destructive", true);
    connect(remove, &QAction::triggered, this, [this, clips] { deleteWithUndo(clips); });
    return menu;
}

void LibraryView::openMenu(const QModelIndex& index, const QPoint& global, bool fromGrid) {
    std::vector<Clip> clips;
    if (const Clip* clip = index.isValid() ? clipModel_->clipAt(index.row()) : nullptr) {
        const std::int64_t id = clip->id.value_or(0);
        clips = selection_.count(id) > 0 ? selectedClips() : std::vector<Clip>{*clip};
    } else if (fromGrid) {
        return;
    }
    // Over empty space in the list the menu applies to no clips.
    std::unique_ptr<QMenu> menu = contextMenu(clips);
    menu->exec(global);
}

void LibraryView::activate(const QModelIndex& index) {
    const Clip* clip = clipModel_->clipAt(index.row());
    if (clip == nullptr) {
        return;
    }
    const bool inSelection = clip->id && selection_.count(*clip->id) > 0;
    paste(!showsGrid_ && inSelection ? selectedClips() : std::vector<Clip>{*clip});
}

void LibraryView::paste(const std::vector<Clip>& clips) {
    const PlatformServices& platform = model_.platform();
    const bool trusted = platform.accessibility.isTrusted();
    // Taken now: the keystroke is for this application, not whichever one
    // comes to the front while the clipboard is read.
    const auto& previous = model_.previousApp();
    if (trusted && previous) {
        // The clips replace the contents only once they are read in full.
        AppModel& model = model_;
        model.snapshotPasteboard([&model, clips, target = *previous](PasteboardSnapshot saved) {
            model.copyClips(clips);
            const std::int64_t changeCount = model.pasteboardWriter().pasteboard().changeCount();
            // An application that quit meanwhile gets no keystroke: it would
            // land in whatever window has the focus. Nor is a window the user
            // left while the clipboard was read pulled back in front.
            if (model.userStayedFor(target) && target.activate()) {
                model.pasteAndRestore(std::move(saved), changeCount, target);
            }
        });
        return;
    }
    if (!trusted) {
        platform.accessibility.requestTrust();
    }
    model_.copyClips(clips);
}

void LibraryView::copy(const std::vector<Clip>& clips) {
    model_.copyClips(clips);
}

void LibraryView::setPinned(bool allPinned, const std::vector<Clip>& clips) {
    if (AppDatabase* database = model_.database()) {
        model_.setPinned(*database, !allPinned, idsOf(clips));
    }
}

void LibraryView::setSelectionPinned(bool allPinned) {
    if (AppDatabase* database = model_.database()) {
        model_.setPinned(*database, !allPinned, selection_);
    }
}

void LibraryView::openLinks(const std::vector<QUrl>& links) {
    for (const QUrl& url : links) {
        model_.platform().workspace.openURL(url.toString(QUrl::FullyEncoded).toStdString());
    }
}

void LibraryView::showInFileManager(const QStringList& paths) {
    if (services_.fileManager == nullptr) {
        return;
    }
    std::vector<std::filesystem::path> items;
    for (const QString& path : paths) {
        items.emplace_back(path.toStdString());
    }
    services_.fileManager->reveal(items);
}

void LibraryView::deleteWithUndo(const std::vector<Clip>& clips) {
    const std::set<std::int64_t> ids = idsOf(clips);
    if (ids.empty()) {
        return;
    }
    deletingHere_.insert(ids.begin(), ids.end());
    QPointer<LibraryView> self(this);
    model_.deleteClips(ids, true, [self, ids](std::vector<Clip> deleted) {
        if (!self) {
            return;
        }
        // What it did not remove is no delete made here when it leaves later.
        for (std::int64_t id : ids) {
            if (std::none_of(deleted.begin(), deleted.end(),
                             [id](const Clip& clip) { return clip.id == id; })) {
                self->deletingHere_.erase(id);
            }
        }
        // A delete that removed nothing (it failed, or the clips were gone
        // already) leaves no step that would restore nothing.
        if (deleted.empty()) {
            return;
        }
        self->undoStack_.push(new DeleteClipsCommand(self->model_, std::move(deleted)));
    });
}

}  // namespace quillark::ui
