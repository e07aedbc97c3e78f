#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QTimeZone>
#include <functional>
#include <optional>
#include <vector>

#include "store/Clip.h"
#include "store/ImageStore.h"

namespace quillark::ui {

// The clips of one search batch for a list or grid view. Each batch replaces
// the whole list; what a row shows (relative time, thumbnail) is worked out
// when the row is first shown after a batch and kept until the next batch, so
// repainting reads no file.
class ClipListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        IdRole = Qt::UserRole + 1,  // qint64; -1 for a clip without identifier
        SymbolNameRole,             // the kind's symbol
        KindLabelRole,
        PinnedRole,
        SourceAppRole,     // QString; null when the clip has no source application
        RelativeTimeRole,  // last use relative to the batch's time
        ThumbnailRole,     // QImage; null when the thumbnail does not load
        BoxTextRole,       // the start of the text a tile shows without a thumbnail
        TileAccessibleRole,
    };

    using Now = std::function<Date()>;

    explicit ClipListModel(Now now, QObject* parent = nullptr);

    void setClips(std::vector<Clip> clips);
    void setImageStore(std::optional<ImageStore> store);
    void setTimeZone(const QTimeZone& zone);

    const std::vector<Clip>& clips() const { return clips_; }
    const std::optional<ImageStore>& imageStore() const { return store_; }
    const Clip* clipAt(int row) const;
    // The row of the first clip with this identifier, or -1.
    int rowOf(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The drag data of the first clip of `indexes`.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

  private:
    struct RowCache {
        std::optional<QString> relativeTime;
        std::optional<QImage> thumbnail;
    };

    RowCache& cache(int row) const;

    Now now_;
    QTimeZone zone_;
    std::vector<Clip> clips_;
    std::optional<ImageStore> store_;
    Date batchTime_{};
    mutable std::vector<RowCache> cache_;
};

}  // namespace quillark::ui
