// Scroll bars drawn in bands look exactly as Fusion draws them whole,
// whatever their length, direction, position and background.
#include "ui/common/BandedScrollBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <memory>

#include <gtest/gtest.h>

namespace quillark::ui {
namespace {

// In the bar's own device pixels, as its window's back buffer holds them: on a
// scaled screen Fusion draws a bar rendered at another scale differently.
QImage drawn(QScrollBar& bar, const QColor& background) {
    const qreal ratio = bar.devicePixelRatioF();
    QImage image(bar.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    bar.render(&image);
    return image;
}

TEST(BandedScrollBarStyleTest, DrawsPixelForPixelWhatTheStyleDrawsWhole) {
    ASSERT_EQ(QApplication::style()->name().toStdString(), "fusion");
    const struct {
        Qt::Orientation orientation;
        int length;
        int value;
    } cases[] = {
        {Qt::Vertical, 640, 0},                                     // many bands, slider at the top
        {Qt::Vertical, 641, 2500},                                  // a last band of one row
        {Qt::Vertical, 480, 5000},                                  // slider at the bottom
        {Qt::Vertical, BandedScrollBarStyle::kBandRows, 1200},      // one band
        {Qt::Vertical, BandedScrollBarStyle::kBandRows + 1, 1200},  // just over
        {Qt::Horizontal, 640, 2500},                                // rows shorter than a band
    };
    for (const auto& c : cases) {
        QScrollBar whole(c.orientation);
        QScrollBar banded(c.orientation);
        BandedScrollBarStyle::install(&banded);
        for (QScrollBar* bar : {&whole, &banded}) {
            bar->setRange(0, 5000);
            bar->setPageStep(600);
            bar->setValue(c.value);
            const QSize hint = bar->sizeHint();
            bar->resize(c.orientation == Qt::Vertical ? QSize(hint.width(), c.length)
                                                      : QSize(c.length, hint.height()));
        }
        ASSERT_NE(banded.style(), QApplication::style()) << c.length;
        for (const QColor& background : {QColor(Qt::transparent), QColor(40, 90, 200, 128)}) {
            EXPECT_EQ(drawn(banded, background), drawn(whole, background))
                << c.orientation << " " << c.length << " " << c.value;
        }
    }
}

TEST(BandedScrollBarStyleTest, GoesWithItsBar) {
    auto bar = std::make_unique<QScrollBar>(Qt::Vertical);
    BandedScrollBarStyle::install(bar.get());
    const QPointer<QStyle> style = bar->style();
    ASSERT_NE(style, QApplication::style());
    bar.reset();
    EXPECT_TRUE(style.isNull());
}

}  // namespace
}  // namespace quillark::ui
