#pragma once

#include <QThreadPool>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "ui/common/SelectableTextView.h"
#include "ui/library/QuickLookContent.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace quillark::ui {

// A preview window of one file: an image scaled to fit, the start of a text
// file read-only (cut like the clip preview), anything else its icon, name
// and size with an "Open" button, and "File not found" for a file that is
// gone. The file is read on a worker thread, and only a regular file is
// opened: the window shows the name at once and the content when it is
// ready; a file shown before it never replaces the one asked for, and a
// request superseded by a later one is given up, read or not, so the last
// file asked for waits only for its own read. Space,
// Escape or closing the window tells its owner, which decides what is shown.
class QuickLookWindow : public QWidget {
    Q_OBJECT

  public:
    // The most of a text file read: enough for the characters the clip
    // preview shows, and one more byte that says the text goes on.
    static constexpr qint64 kMaxTextBytes = SelectableTextView::kMaxDisplayBytes + 1;

    explicit QuickLookWindow(std::function<void()> closed, QWidget* parent = nullptr);
    ~QuickLookWindow() override;

    // `title` names the window (the clip's title); without one, the file's name.
    void showFile(const QUrl& url, const QString& title = QString());
    const QUrl& url() const { return url_; }
    // What the window shows: "loading", "image", "text", "file" or "missing".
    QString mode() const;
    // The text shown on the text page.
    QString text() const;
    QString message() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void present(const QuickLookContent& content);
    void showImage(const QImage& image);
    void showText(const QString& text);
    void showInfo(const QuickLookContent& content);
    void showMissing();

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
    // The request last made, read by the worker to give up on older ones.
    std::shared_ptr<std::atomic<quint64>> generation_ = std::make_shared<std::atomic<quint64>>(0);
    QThreadPool reader_;  // last: its work ends before the rest goes
};

}  // namespace quillark::ui
