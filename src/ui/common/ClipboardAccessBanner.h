#pragma once

#include <QFrame>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace quillark::ui {

// A slim orange strip, shown while the clipboard access setting keeps capture
// off, with a button that opens the setting. Hidden (taking no space) while
// capture may go on.
class ClipboardAccessBanner : public QFrame {
    Q_OBJECT

  public:
    // `openSettings` runs when the user presses the button.
    explicit ClipboardAccessBanner(std::function<void()> openSettings, QWidget* parent = nullptr);

    // The message for a raw access behaviour (0 not decided, 1 ask, 2 allow,
    // 3 deny); none when capture goes on (0 and 2).
    static std::optional<QString> message(int accessBehavior);

    void setAccessBehavior(int accessBehavior);
    QString messageText() const;
    QPushButton* button() const { return button_; }

  private:
    std::function<void()> openSettings_;
    QLabel* icon_;
    QLabel* message_;
    QPushButton* button_;
};

}  // namespace quillark::ui
