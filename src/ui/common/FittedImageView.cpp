#include "ui/common/FittedImageView.h"

#include <QPainter>

namespace quillark::ui {

FittedImageView::FittedImageView(QImage image, int maxHeight, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), maxHeight_(maxHeight) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FittedImageView::setImage(QImage image) {
    image_ = std::move(image);
    updateGeometry();
    update();
}

QSize FittedImageView::logicalSize() const {
    return image_.deviceIndependentSize().toSize();
}

int FittedImageView::placeholderHeight() const {
    return std::min(maxHeight_, 120);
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
    if (width <= 0) {
        return 0;
    }
    if (image_.isNull()) {
        return placeholderHeight();
    }
    const QSize size = logicalSize();
    const qint64 scaled = static_cast<qint64>(size.height()) * width / std::max(1, size.width());
    return static_cast<int>(std::min<qint64>({scaled, maxHeight_}));
}

QSize FittedImageView::sizeHint() const {
    if (image_.isNull()) {
        return {0, placeholderHeight()};
    }
    const QSize size = logicalSize();
    const QSize bounded = size.scaled(size.width(), maxHeight_, Qt::KeepAspectRatio);
    return size.height() > maxHeight_ ? bounded : size;
}

QSize FittedImageView::minimumSizeHint() const {
    return {0, 0};
}

void FittedImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_.isNull()) {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06F);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = fittedRect(logicalSize(), rect());
    painter.drawImage(target, image_);
}

}  // namespace quillark::ui
