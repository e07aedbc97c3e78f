#include "ui/common/ClipListModel.h"

#include <QMimeData>

#include "ui/common/ClipConversions.h"
#include "ui/common/ClipImage.h"
#include "ui/common/ClipKindText.h"
#include "ui/common/ClipRow.h"
#include "ui/common/ClipTile.h"
#include "ui/common/Formatters.h"

namespace quillark::ui {

ClipListModel::ClipListModel(Now now, QObject* parent)
    : QAbstractListModel(parent), now_(std::move(now)), zone_(QTimeZone::systemTimeZone()) {}

void ClipListModel::setClips(std::vector<Clip> clips) {
    beginResetModel();
    clips_ = std::move(clips);
    batchTime_ = now_();
    cache_.assign(clips_.size(), RowCache{});
    endResetModel();
}

void ClipListModel::setImageStore(std::optional<ImageStore> store) {
    store_ = std::move(store);
    cache_.assign(clips_.size(), RowCache{});
    if (!clips_.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(clips_.size()) - 1));
    }
}

void ClipListModel::setTimeZone(const QTimeZone& zone) {
    zone_ = zone;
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
    auto relativeTime = [&]() -> const QString& {
        if (!row.relativeTime) {
            row.relativeTime = Formatters::relativeDate(clip->lastUsedAt, batchTime_, zone_);
        }
        return *row.relativeTime;
    };
    switch (role) {
        case Qt::DisplayRole:
            return ClipKindText::displayTitle(*clip);
        case Qt::AccessibleTextRole:
            return ClipRow::accessibilityText(*clip, relativeTime());
        case TileAccessibleRole:
            return ClipTile::accessibilityLabel(*clip);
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
            if (!row.thumbnail) {
                row.thumbnail = ClipImage::load(clip->thumbPath, store_);
            }
            return *row.thumbnail;
        case BoxTextRole:
            return ClipTile::boxText(*clip);
        default:
            return {};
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
