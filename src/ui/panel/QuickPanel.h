#pragma once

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

  protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    static constexpr std::chrono::milliseconds kTrimDelay{1000};

    QWidget* content_ = nullptr;
};

}  // namespace quillark::ui
