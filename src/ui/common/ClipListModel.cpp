/*
 * Turns each batch of clips into row removals, moves and insertions when every clip has a distinct
 * identifier, or into a full reset when not. A parallel vector of row caches holds the title,
 * relative time and thumbnail that data() works out lazily. Every step that adds, removes or moves
 * a clip does the same to its cache, so both vectors keep one length and order. A row waiting for
 * a thumbnail holds the loader's ticket until thumbnailArrived fills it and repaints it.
 */
#include "ui/common/ClipListModel.h"

#include <QMimeData>
#include <unordered_map>
#include <unordered_set>

#include "ui/common/ClipConversions.h"
#include "ui/common/ClipImage.h"
#include "ui/common/ClipImageLoader.h"
#include "ui/common/ClipKindText.h"
#include "ui/common/ClipRow.h"
#include "ui/common/ClipTile.h"
#include "ui/common/Formatters.h"

namespace quillark::ui {

ClipListModel::ClipListModel(Now now, QObject* parent)
    : QAbstractListModel(parent), now_(std::move(now)), zone_(QTimeZone::systemTimeZone()) {}

namespace {

// Every clip has an identifier of its own, so rows can follow their clip.
bool identifiable(const std::vector<Clip>& clips) {
    std::unordered_set<std::int64_t> seen;
    for (const Clip& clip : clips) {
        if (!clip.id || !seen.insert(*clip.id).second) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ClipListModel::setClips(std::vector<Clip> clips) {
    // Taken once per batch, so every row's relative date counts from the same moment.
    batchTime_ = now_();
    std::vector<bool> changed;
    if (!applyChanges(clips, changed)) {
        // Without distinct identifiers rows cannot follow their clips, so the views get a reset
        // and every cached title, time and thumbnail is dropped.
        beginResetModel();
        clips_ = std::move(clips);
        cache_.assign(clips_.size(), RowCache{});
        endResetModel();
        return;
    }
    // Every relative time is counted from the new batch; a row is repainted
    // only when what it shows changed, so a batch like the last paints nothing.
    recountRelativeTimes(changed);
    announce(changed);
}

void ClipListModel::refreshRelativeTimes() {
    batchTime_ = now_();
    std::vector<bool> changed(clips_.size(), false);
    recountRelativeTimes(changed);
    announce(changed);
}

void ClipListModel::recountRelativeTimes(std::vector<bool>& changed) {
    for (std::size_t row = 0; row < cache_.size(); ++row) {
        std::optional<QString>& time = cache_[row].relativeTime;
        if (!time) {
            continue;  // worked out when the row is first shown
        }
        QString now = Formatters::relativeDate(clips_[row].lastUsedAt, batchTime_, zone_);
        if (now != *time) {
            time = std::move(now);
            changed[row] = true;
        }
    }
}

void ClipListModel::announce(const std::vector<bool>& changed) {
    // One signal per run of neighbouring rows.
    const int count = static_cast<int>(changed.size());
    // For changed = {false, true, true, false, true} this emits dataChanged(1, 2) then
    // dataChanged(4, 4); setting first to last lets the loop's increment step past the run.
    for (int first = 0; first < count; ++first) {
        if (!changed[static_cast<std::size_t>(first)]) {
            continue;
        }
        int last = first;
        while (last + 1 < count && changed[static_cast<std::size_t>(last + 1)]) {
            ++last;
        }
        emit dataChanged(index(first), index(last));
        first = last;
    }
}

bool ClipListModel::applyChanges(std::vector<Clip>& clips, std::vector<bool>& changed) {
    // The current rows are checked too: they may come from a reset batch without identifiers, and
    // the walk below finds rows by identifier.
    if (!identifiable(clips) || !identifiable(clips_)) {
        return false;
    }
    // Afterwards clips_ holds only batch identifiers, so once the walk has inserted the rest it
    // matches the batch in length and order.
    removeMissing(clips);
    // What is left is in the batch: walk the batch and bring each clip to its
    // row, moving the ones listed lower and inserting the new ones.
    for (std::size_t target = 0; target < clips.size(); ++target) {
        Clip& wanted = clips[target];
        const int row = static_cast<int>(target);
        // Rows 0..target-1 already hold batch clips 0..target-1, so a clip found by rowOf lies
        // below the target and moveRow only moves it up.
        if (target >= clips_.size() || clips_[target].id != wanted.id) {
            const int from = rowOf(*wanted.id);
            if (from < 0) {
                // An inserted row is new to the views already, so it is not marked in changed.
                insertRow(row, std::move(wanted));
                continue;
            }
            moveRow(from, row);
        }
        if (!(clips_[target] == wanted)) {
            // A new thumbnail path drops the whole row cache, ticket included; otherwise only the
            // title goes, and the kept relative time is checked later by recountRelativeTimes.
            if (clips_[target].thumbPath != wanted.thumbPath) {
                cache_[target] = RowCache{};
            }
            cache_[target].title.reset();
            clips_[target] = std::move(wanted);
            // Rows are only ever moved or inserted at or below the target,
            // so this one stays where it is.
            changed.resize(clips_.size(), false);
            changed[target] = true;
        }
    }
    // Insertions may have grown clips_ past the last resize, so changed gets one flag per final
    // row before announce reads it.
    changed.resize(clips_.size(), false);
    return true;
}

void ClipListModel::removeMissing(const std::vector<Clip>& clips) {
    std::unordered_set<std::int64_t> kept;
    for (const Clip& clip : clips) {
        kept.insert(*clip.id);
    }
    // From the bottom up, a run of neighbours at a time.
    int last = static_cast<int>(clips_.size()) - 1;
    // Working from the bottom keeps the indices above valid. With identifiers [1,2,3,4,5] and kept
    // {1,4}: row 4 goes alone, then rows 1..2 in one removal, leaving [1,4].
    while (last >= 0) {
        if (kept.count(*clips_[static_cast<std::size_t>(last)].id) > 0) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && kept.count(*clips_[static_cast<std::size_t>(first - 1)].id) == 0) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        clips_.erase(clips_.begin() + first, clips_.begin() + last + 1);
        cache_.erase(cache_.begin() + first, cache_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void ClipListModel::moveRow(int from, int to) {
    // Moving up: the destination is the row it ends up at.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
    // Rotating [to, from+1) brings the clip to `to` and shifts the rows between down one: from=3,
    // to=1 turns [a,b,c,d] into [a,d,b,c]. The cache is rotated alike.
    std::rotate(clips_.begin() + to, clips_.begin() + from, clips_.begin() + from + 1);
    std::rotate(cache_.begin() + to, cache_.begin() + from, cache_.begin() + from + 1);
    endMoveRows();
}

void ClipListModel::insertRow(int row, Clip clip) {
    beginInsertRows(QModelIndex(), row, row);
    clips_.insert(clips_.begin() + row, std::move(clip));
    // An empty cache keeps cache_ as long as clips_; the row's content is worked out when first
    // shown.
    cache_.insert(cache_.begin() + row, RowCache{});
    endInsertRows();
}

void ClipListModel::setImageLoader(ClipImageLoader* loader) {
    loader_ = loader;
    // Every row's thumbnail and ticket go, so later reads ask the new loader; nothing is repainted
    // here.
    cache_.assign(clips_.size(), RowCache{});
}

ClipImageLoader& ClipListModel::loader() const {
    // Created on first use with the model as parent, so it is deleted with the model; const_cast
    // because data() reaches here through a const method.
    if (loader_ == nullptr) {
        loader_ = new ClipImageLoader(const_cast<ClipListModel*>(this));
    }
    return *loader_;
}

void ClipListModel::setImageStore(std::optional<ImageStore> store) {
    const auto rootOf = [](const std::optional<ImageStore>& s) {
        return s ? std::optional<std::filesystem::path>(s->rootURL()) : std::nullopt;
    };
    const bool same = rootOf(store) == rootOf(store_);
    store_ = std::move(store);
    if (same) {
        return;  // every batch hands the store again; the thumbnails stand
    }
    // Thumbnail paths resolve against the store, so a new root drops all caches and repaints every
    // row.
    cache_.assign(clips_.size(), RowCache{});
    if (!clips_.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(clips_.size()) - 1));
    }
}

void ClipListModel::setTimeZone(const QTimeZone& zone) {
    zone_ = zone;
    // Cached relative times were formatted in the old zone; clearing makes them recomputed on next
    // read, though no repaint is signalled.
    cache_.assign(clips_.size(), RowCache{});
}

const Clip* ClipListModel::clipAt(int row) const {
    if (row < 0 || row >= static_cast<int>(clips_.size())) {
        return nullptr;
    }
    return &clips_[static_cast<std::size_t>(row)];
}

int ClipListModel::rowOf(std::int64_t id) const {
    for (std::size_t row = 0; row < clips_.size(); ++row) {
        if (clips_[row].id == id) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

int ClipListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(clips_.size());
}

ClipListModel::RowCache& ClipListModel::cache(int row) const {
    return cache_[static_cast<std::size_t>(row)];
}

QVariant ClipListModel::data(const QModelIndex& index, int role) const {
    const Clip* clip = index.isValid() ? clipAt(index.row()) : nullptr;
    if (clip == nullptr) {
        return {};
    }
    RowCache& row = cache(index.row());
    // Each value is computed by the first role needing it and kept, which is why data() writes
    // through the mutable cache.
    auto title = [&]() -> const QString& {
        if (!row.title) {
            row.title = QString::fromStdString(clip->title());
        }
        return *row.title;
    };
    auto relativeTime = [&]() -> const QString& {
        if (!row.relativeTime) {
            row.relativeTime = Formatters::relativeDate(clip->lastUsedAt, batchTime_, zone_);
        }
        return *row.relativeTime;
    };
    switch (role) {
        case Qt::DisplayRole:
            return ClipKindText::displayTitle(clip->kind, title());
        case Qt::AccessibleTextRole:
            return ClipRow::accessibilityText(*clip, title(), relativeTime());
        case TileAccessibleRole:
            return ClipTile::accessibilityLabel(*clip, title());
        case IdRole:
            return QVariant::fromValue<qint64>(clip->id.value_or(-1));
        case SymbolNameRole:
            return QString::fromUtf8(ClipKindText::symbolName(clip->kind).data());
        case KindLabelRole:
            return ClipKindText::label(clip->kind);
        case PinnedRole:
            return clip->pinned;
        case SourceAppRole:
            return clip->sourceAppName ? QString::fromStdString(*clip->sourceAppName) : QString();
        case RelativeTimeRole:
            return relativeTime();
        case ThumbnailRole:
            return thumbnail(index.row());
        case BoxTextRole:
            return ClipTile::boxText(*clip);
        default:
            return {};
    }
}

const QImage& ClipListModel::thumbnail(int row) const {
    // Returned by reference while a thumbnail is pending, so the empty image must outlive the
    // call.
    static const QImage none;
    RowCache& cached = cache(row);
    if (cached.thumbnail) {
        return *cached.thumbnail;
    }
    const QString path = ClipImage::filePath(clipAt(row)->thumbPath, store_);
    // No file for this clip: a null image is cached so the row never asks the loader.
    if (path.isEmpty()) {
        cached.thumbnail = QImage();
        return *cached.thumbnail;
    }
    const QSize bound(kThumbnailBound, kThumbnailBound);
    if (auto image = loader().cached(path, bound)) {
        cached.thumbnail = std::move(*image);
        cached.thumbnailTicket.reset();
        return *cached.thumbnail;
    }
    // The row holds one request at a time, kept alive by this ticket until the image arrives or
    // the cache is reset.
    if (!cached.thumbnailTicket) {
        auto* self = const_cast<ClipListModel*>(this);
        cached.thumbnailTicket = loader().request(path, bound, [self, path](const QImage& image) {
            self->thumbnailArrived(path, image);
        });
    }
    return none;
}

void ClipListModel::thumbnailArrived(const QString& path, const QImage& image) {
    // Matched by path, not row, since rows may have moved since the request. Rows without a ticket
    // (their cache was reset meanwhile) are skipped; every pending row sharing the path is filled.
    for (std::size_t row = 0; row < clips_.size(); ++row) {
        RowCache& cached = cache_[row];
        if (cached.thumbnailTicket && ClipImage::filePath(clips_[row].thumbPath, store_) == path) {
            cached.thumbnail = image;
            cached.thumbnailTicket.reset();
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {ThumbnailRole});
        }
    }
}

Qt::ItemFlags ClipListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid()) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

QStringList ClipListModel::mimeTypes() const {
    return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list"),
            QStringLiteral("image/png")};
}

QMimeData* ClipListModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        // Only the first valid row's clip is dragged; ownership of the mime data passes to the
        // caller.
        if (const Clip* clip = clipAt(index.row())) {
            return ClipConversions::itemProvider(*clip, store_).release();
        }
    }
    return nullptr;
}

Qt::DropActions ClipListModel::supportedDragActions() const {
    return Qt::CopyAction;
}

}  // namespace quillark::ui
