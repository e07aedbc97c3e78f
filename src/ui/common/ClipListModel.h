#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/Clip.h"
#include "store/ImageStore.h"

namespace quillark::ui {

class ClipImageLoader;

// The clips of the latest search batch for a list or grid view. A batch is
// applied as row removals, moves and insertions, so the views keep their
// current row, selection and scroll. What a row shows (relative time,
// thumbnail) is worked out when the row is first shown and kept, so
// repainting reads no file; thumbnails are decoded off the GUI thread and the
// row is repainted when its thumbnail arrives.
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

    // The size thumbnails are decoded at (they are stored this large).
    static constexpr int kThumbnailBound = 256;

    explicit ClipListModel(Now now, QObject* parent = nullptr);

    // Brings the rows to `clips` with the fewest changes, telling the views
    // only of rows whose content changed.
    void setClips(std::vector<Clip> clips);
    // Counts the rows' relative times from now (a list shown long after its
    // batch arrived); only rows whose text changes are repainted.
    void refreshRelativeTimes();
    void setImageStore(std::optional<ImageStore> store);
    // Shares a loader with other views (it must outlive the model); by
    // default the model has one of its own.
    void setImageLoader(ClipImageLoader* loader);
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
        // The clip's title: a file clip's counts every path it lists.
        std::optional<QString> title;
        std::optional<QString> relativeTime;
        std::optional<QImage> thumbnail;
        std::shared_ptr<void> thumbnailTicket;
    };

    RowCache& cache(int row) const;
    const QImage& thumbnail(int row) const;
    void thumbnailArrived(const QString& path, const QImage& image);
    ClipImageLoader& loader() const;
    // Applies a batch as removals, moves and insertions; false when the
    // clips cannot be told apart by identifier (then the list is reset).
    // Rows replaced in place are marked in `changed` (one flag per row).
    bool applyChanges(std::vector<Clip>& clips, std::vector<bool>& changed);
    // Recounts the relative times already worked out, marking those that change.
    void recountRelativeTimes(std::vector<bool>& changed);
    void announce(const std::vector<bool>& changed);
    void removeMissing(const std::vector<Clip>& clips);
    void moveRow(int from, int to);
    void insertRow(int row, Clip clip);

    Now now_;
    QTimeZone zone_;
    std::vector<Clip> clips_;
    std::optional<ImageStore> store_;
    Date batchTime_{};
    mutable std::vector<RowCache> cache_;
    mutable ClipImageLoader* loader_ = nullptr;
};

}  // namespace quillark::ui
