#pragma once

#include <QProxyStyle>

class QScrollBar;

namespace quillark::ui {

// Draws scroll bars exactly as the Fusion style does, a band of rows at a
// time. Qt's raster engine shares a gradient fill of more than about 96 rows
// out among the threads of its GUI pool, waking each a few times per fill and
// waiting for them all; Fusion's scroll bar as tall as a preview makes three
// such fills each time it is drawn, which is every time the text it scrolls
// grows. Those wake-ups took a third of the GUI thread's time while stepping
// through long texts, several milliseconds a step on a busy machine. Each
// band is drawn into an image of its own, too short to be shared out, and
// then onto the bar: the same pixels, on the GUI thread alone, in a third of
// the time.
class BandedScrollBarStyle : public QProxyStyle {
    Q_OBJECT

  public:
    // Rows per band: below what the raster engine would share out.
    static constexpr int kBandRows = 64;

    // Draws `bar` in bands from now on when the application's style is
    // Fusion (the only style whose pixels are known to stay the same); the
    // style is the bar's child.
    static void install(QScrollBar* bar);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

  private:
    explicit BandedScrollBarStyle(QStyle* base);
};

}  // namespace quillark::ui
