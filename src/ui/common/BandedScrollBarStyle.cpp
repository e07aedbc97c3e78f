#include "ui/common/BandedScrollBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <algorithm>

namespace quillark::ui {

namespace {

const QString kFusion = QStringLiteral("fusion");

// Whether drawing into a transparent band and then onto the painter gives
// the pixels drawing straight onto it would.
bool bandsDrawTheSame(const QPainter& painter) {
    return painter.transform().type() <= QTransform::TxTranslate && painter.opacity() == 1.0 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

}  // namespace

BandedScrollBarStyle::BandedScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

void BandedScrollBarStyle::install(QScrollBar* bar) {
    if (QApplication::style()->name().compare(kFusion, Qt::CaseInsensitive) != 0) {
        return;
    }
    // A proxy owns its base, so it gets a Fusion style of its own.
    auto* style = new BandedScrollBarStyle(QStyleFactory::create(kFusion));
    style->setParent(bar);
    bar->setStyle(style);
}

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    const QRect area = option->rect;
    if (control != CC_ScrollBar || area.height() <= kBandRows || !bandsDrawTheSame(*painter)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        const QRect band(area.left(), top, area.width(),
                         std::min(kBandRows, area.bottom() + 1 - top));
        QImage image(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter bandPainter(&image);
        bandPainter.setPen(painter->pen());
        bandPainter.setBrush(painter->brush());
        bandPainter.setFont(painter->font());
        bandPainter.setRenderHints(painter->renderHints());
        bandPainter.translate(-band.topLeft());
        QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        bandPainter.end();
        painter->drawImage(band.topLeft(), image);
    }
}

}  // namespace quillark::ui
