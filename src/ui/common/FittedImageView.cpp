#include "ui/common/FittedImageView.h"

#include <QPainter>

namespace quillark::ui {

FittedImageView::FittedImageView(QImage image, int maxHeight, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), maxHeight_(maxHeight) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect FittedImageView::fittedRect(QSize imageSize, QRect bounds) {
    if (imageSize.isEmpty() || bounds.isEmpty()) {
        return {};
    }
    const QSize fitted = imageSize.scaled(bounds.size(), Qt::KeepAspectRatio);
    return {bounds.left() + (bounds.width() - fitted.width()) / 2,
            bounds.top() + (bounds.height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

int FittedImageView::heightForWidth(int width) const {
    if (image_.isNull() || width <= 0) {
        return 0;
    }
    const qint64 scaled = static_cast<qint64>(image_.height()) * width / image_.width();
    return static_cast<int>(std::min<qint64>({scaled, maxHeight_}));
}

QSize FittedImageView::sizeHint() const {
    if (image_.isNull()) {
        return {0, 0};
    }
    const QSize bounded = image_.size().scaled(image_.width(), maxHeight_, Qt::KeepAspectRatio);
    return image_.height() > maxHeight_ ? bounded : image_.size();
}

QSize FittedImageView::minimumSizeHint() const {
    return {0, 0};
}

void FittedImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = fittedRect(image_.size(), rect());
    painter.drawImage(target, image_);
}

}  // namespace quillark::ui
