#pragma once

#include <QLocale>
#include <QScrollArea>
#include <QTimeZone>
#include <optional>
#include <utility>

#include "store/Clip.h"
#include "store/ImageStore.h"

class QGridLayout;
class QVBoxLayout;

namespace quillark::ui {

// One clip in full: its content (the image, its recognised text, its files or
// its whole text, selectable) and under it a grid of facts about it. Each
// setClip rebuilds the content from the clip; nothing is kept between clips.
class ClipPreview : public QScrollArea {
    Q_OBJECT

  public:
    static constexpr int kSpacing = 12;
    static constexpr int kMaxImageHeight = 400;

    explicit ClipPreview(QWidget* parent = nullptr);

    void setClip(const Clip& clip, const std::optional<ImageStore>& store);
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
    void addText(const QString& text, QFont font, const QString& objectName);
    void addFileRow(const QString& path);
    void addDetails(const Clip& clip);

    QTimeZone zone_;
    QLocale locale_;
    QWidget* body_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QList<QWidget*> content_;
    QList<std::pair<QString, QString>> rows_;
};

}  // namespace quillark::ui
