#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace quillark::ui {

// A preview window of one file: an image scaled to fit, the start of a text
// file read-only, anything else its icon, name and size with an "Open"
// button, and "File not found" for a file that is gone. Space, Escape or
// closing the window tells its owner, which decides what is shown.
class QuickLookWindow : public QWidget {
    Q_OBJECT

  public:
    // The most of a text file read.
    static constexpr qint64 kMaxTextBytes = 1024 * 1024;

    explicit QuickLookWindow(std::function<void()> closed, QWidget* parent = nullptr);

    void showFile(const QUrl& url);
    const QUrl& url() const { return url_; }
    // What the window shows: "image", "text", "file" or "missing".
    QString mode() const;
    QString message() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool showImage(const QString& path);
    bool showText(const QString& path);
    void showOther(const QString& path);

    std::function<void()> closed_;
    QUrl url_;
    QString mode_;
    QStackedLayout* pages_;
    QWidget* imagePage_;
    QWidget* image_ = nullptr;
    QPlainTextEdit* text_;
    QWidget* info_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* details_;
    QPushButton* open_;
};

}  // namespace quillark::ui
