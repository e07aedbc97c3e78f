#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

class QTimer;

namespace quillark::ui {

// Read-only text the user can select and copy, as tall as its wrapped text so
// that the view around it scrolls. Laying out text is slow (seconds for a
// long line of 100,000 characters), so a text longer than `kDisplayLimit`
// characters shows its start followed by "…", and what is shown is laid out a
// part at a time: the first part at once, each further one on a later turn of
// the event loop, so that stepping through long clips never holds the GUI
// thread for the whole text. A copy of a selection that runs to the end of
// what is shown carries the rest of the text with it: select all and copy
// gives the whole text, not its cut start.
class SelectableTextView : public QPlainTextEdit {
    Q_OBJECT

  public:
    static constexpr qsizetype kDisplayLimit = 20'000;
    // Enough UTF-8 for `kDisplayLimit` UTF-16 units: three bytes a unit at most.
    static constexpr qsizetype kMaxDisplayBytes = kDisplayLimit * 3;
    // The most laid out in one turn, in characters and in lines.
    static constexpr qsizetype kPartSize = 2'000;
    static constexpr qsizetype kPartLines = 80;

    // A UTF-8 text; only the start that is shown is decoded.
    explicit SelectableTextView(std::string_view utf8, QWidget* parent = nullptr);

    // The start of a UTF-8 text as shown: at most `kDisplayLimit` UTF-16
    // units, never a split character, and "…" when the text is longer (or
    // `goesOn`: the bytes given are the start of something longer).
    static QString displayText(std::string_view utf8, bool goesOn = false);
    // The UTF-16 units of `text` shown when it is cut to `limit`, never
    // splitting a surrogate pair.
    static qsizetype cutLength(const QString& text, qsizetype limit);

    bool isShortened() const { return cut_; }
    // Whether every part of what is shown has been laid out.
    bool isComplete() const { return appended_ == shown_.size(); }
    // What the view shows once complete (with "…" when shortened).
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // The end of the next part of `shown_` after `appended_`.
    qsizetype nextPartEnd() const;
    void appendPart();
    int contentHeight() const;
    void fitHeight(bool force);
    QString wholeText() const;

    QString shown_;      // the start shown, without "…"
    std::string whole_;  // the whole text when it is cut, else empty
    bool cut_ = false;
    qsizetype appended_ = 0;  // how much of `shown_` is in the document
    int fittedWidth_ = -1;
    QTimer* parts_;
};

}  // namespace quillark::ui
