#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>

namespace quillark::ui {

// The floating window of the quick search: frameless, above other windows,
// out of the taskbar, 720 × 440. It closes (hides; the window is kept for the
// next show) when it loses the focus or on Escape.
class QuickPanel : public QWidget {
    Q_OBJECT

  public:
    QuickPanel();

    // Replaces the content; the previous one is deleted with its state.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Before a show: the window is painted first once the window manager has
    // given it the focus (or after kPaintHold without it), so that it is
    // painted once, as the user meets it, rather than unfocused and again at
    // the activation (which repaints the list and the field). Until then the
    // screen shows what was under it: X windows of Qt have no background.
    void holdPaintUntilActive();

  protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    static constexpr std::chrono::milliseconds kTrimDelay{1000};
    static constexpr std::chrono::milliseconds kPaintHold{100};

    void releasePaint();

    QWidget* content_ = nullptr;
    QTimer paintHold_;
};

}  // namespace quillark::ui
