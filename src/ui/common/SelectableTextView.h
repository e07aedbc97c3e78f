#pragma once

#include <QPlainTextEdit>

namespace quillark::ui {

// Read-only text the user can select and copy, as tall as its wrapped text so
// that the view around it scrolls. Laying out text is slow (seconds for a
// long line of 100,000 characters), so a text longer than `kDisplayLimit`
// characters shows its start followed by "…".
class SelectableTextView : public QPlainTextEdit {
    Q_OBJECT

  public:
    static constexpr qsizetype kDisplayLimit = 20'000;

    explicit SelectableTextView(const QString& text, QWidget* parent = nullptr);

    // `text` as shown: its first `kDisplayLimit` characters and "…" when it
    // is longer (or `cut`: known to go on past what was read).
    static QString displayText(const QString& text, bool cut = false);

    bool isShortened() const { return shortened_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int contentHeight() const;
    void fitHeight();

    bool shortened_;
    int fittedWidth_ = -1;
};

}  // namespace quillark::ui
