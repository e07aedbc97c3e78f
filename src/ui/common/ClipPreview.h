#pragma once

#include <QLocale>
#include <QScrollArea>
#include <QTimeZone>
#include <memory>
#include <optional>
#include <utility>

#include "store/Clip.h"
#include "store/ImageStore.h"

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace quillark::ui {

class ClipImageLoader;
class FittedImageView;
class SelectableTextView;

// One clip in full: its content (the image, its recognised text, its files or
// its whole text, selectable) and under it a grid of facts about it. Showing
// the clip already shown with the same content (only its use, pin or count
// changed) updates the grid in place, so the reader keeps their scroll and
// selection; another clip or new content rebuilds the content, and nothing of
// the old one is kept. Images are decoded off the GUI thread: a placeholder stands in
// until the image arrives, and a clip's list of files stops after
// `kMaxFileRows` with a line saying how many more there are.
class ClipPreview : public QScrollArea {
    Q_OBJECT

  public:
    static constexpr int kSpacing = 12;
    static constexpr int kMaxImageHeight = 400;
    static constexpr int kMaxFileRows = 100;

    explicit ClipPreview(QWidget* parent = nullptr);
    ~ClipPreview() override;

    void setClip(const Clip& clip, const std::optional<ImageStore>& store);
    // Shares a loader (and its cache) with other views; by default the
    // preview has one of its own. The loader must outlive the preview.
    void setImageLoader(ClipImageLoader* loader);
    // Whether the shown clip's image is still being decoded.
    bool isImagePending() const;
    // "and 12 more files" for a list cut after `kMaxFileRows`.
    static QString moreFilesText(std::size_t more);
    // The zone and locale of the dates in the grid (the system's by default).
    void setDateFormat(const QTimeZone& zone, const QLocale& locale);

    // The grid's rows as (label, value), in order.
    QList<std::pair<QString, QString>> detailRows() const;
    // The members above the divider, in order.
    QList<QWidget*> contentMembers() const;

    // The grid rows a clip gets, formatted with `zone` and `locale`.
    static QList<std::pair<QString, QString>> details(const Clip& clip, const QTimeZone& zone,
                                                      const QLocale& locale);

  private:
    void addContent(const Clip& clip, const std::optional<ImageStore>& store);
    void addImage(const Clip& clip, const std::optional<ImageStore>& store,
                  const QString& accessibleName);
    void addText(std::string_view text, QFont font, const QString& objectName,
                 const QString& accessibleName);
    void addFiles(const std::vector<FileURL>& files);
    void addMoreFiles(std::size_t more);
    ClipImageLoader& loader();
    void addDetails(const Clip& clip);
    QWidget* makeDetailsGrid();
    void updateDetails(const Clip& clip);

    // The shown clip's content as far as telling a change goes.
    struct Shown {
        std::optional<std::int64_t> id;
        ClipKind kind;
        std::size_t textSize;
        std::size_t hash;
        bool operator==(const Shown&) const = default;
    };
    static Shown shownOf(const Clip& clip);

    QTimeZone zone_;
    std::optional<Shown> shown_;
    std::optional<std::filesystem::path> shownStore_;
    ClipImageLoader* loader_ = nullptr;
    std::shared_ptr<void> imageTicket_;
    QLocale locale_;
    QWidget* body_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QList<QWidget*> content_;
    SelectableTextView* growing_ = nullptr;  // a text still being laid out in parts
    QList<std::pair<QString, QString>> rows_;
    QWidget* details_ = nullptr;
    QList<QLabel*> values_;
};

}  // namespace quillark::ui
