#pragma once

#include <QImage>
#include <QWidget>

namespace quillark::ui {

// An image shown whole (aspect ratio kept) in the width it is given, never
// taller than a maximum height nor larger than the image itself. Without an
// image yet it shows a quiet placeholder box, waiting for setImage.
class FittedImageView : public QWidget {
    Q_OBJECT

  public:
    FittedImageView(QImage image, int maxHeight, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(QImage image);
    bool isPlaceholder() const { return image_.isNull(); }
    // The rectangle the image takes inside `bounds`, centred.
    static QRect fittedRect(QSize imageSize, QRect bounds);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The image's size in logical pixels (a decoded image may carry the
    // screen's pixel ratio).
    QSize logicalSize() const;
    int placeholderHeight() const;

    QImage image_;
    int maxHeight_;
};

}  // namespace quillark::ui
