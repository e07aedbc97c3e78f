#pragma once

#include <QPlainTextEdit>
#include <memory>
#include <string>
#include <string_view>

class QTimer;

namespace quillark::ui {

class ParagraphLayout;

// Read-only text the user can select and copy, as tall as its wrapped text so
// that the view around it scrolls. Laying out text is slow (seconds for a
// long line of 100,000 characters), so a text longer than `kDisplayLimit`
// characters shows its start followed by "…", and what is shown is laid out a
// part at a time once the view knows its width: the first part at once, each
// further one on a later turn of the event loop, so that stepping through
// long clips never holds the GUI thread for the whole text. A part is whole
// paragraphs, or a few lines of one paragraph too long for a part: each turn
// does about the same work whatever the text's shape. Preparing such a
// paragraph takes time and memory as it grows, so when it comes first, the
// first turn shows a part's worth of its start on its own, and the whole
// paragraph follows from the next turn on. A copy of a selection
// that runs to the end of what is shown carries the rest of the text with it:
// select all and copy gives the whole text, not its cut start.
class SelectableTextView : public QPlainTextEdit {
    Q_OBJECT

  public:
    static constexpr qsizetype kDisplayLimit = 20'000;
    // Enough UTF-8 for `kDisplayLimit` UTF-16 units: three bytes a unit at most.
    static constexpr qsizetype kMaxDisplayBytes = kDisplayLimit * 3;
    // The most laid out in one turn, in characters and in paragraphs.
    static constexpr qsizetype kPartSize = 2'000;
    static constexpr qsizetype kPartLines = 80;

    // A UTF-8 text; only the start that is shown is decoded.
    explicit SelectableTextView(std::string_view utf8, QWidget* parent = nullptr);
    ~SelectableTextView() override;

    // The start of a UTF-8 text as shown: at most `kDisplayLimit` UTF-16
    // units, never a split character, and "…" when the text is longer (or
    // `goesOn`: the bytes given are the start of something longer).
    static QString displayText(std::string_view utf8, bool goesOn = false);
    // The UTF-16 units of `text` shown when it is cut to `limit`, never
    // splitting a surrogate pair.
    static qsizetype cutLength(const QString& text, qsizetype limit);

    bool isShortened() const { return cut_; }
    // Whether what is shown takes more than one part.
    bool isLaidOutInParts() const;
    // Whether every part of what is shown has been laid out.
    bool isComplete() const;
    // What the view shows once complete (with "…" when shortened).
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // Every part has been laid out.
    void completed();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // The part of `shown_` from `start`: its end, and whether it
    // is one paragraph too long to lay out in one turn.
    struct Part {
        qsizetype end = 0;
        bool longParagraph = false;
    };
    Part partFrom(qsizetype start) const;
    void layOutPart();
    void appendPart(const Part& part);
    // After the document dropped its layout (a new width or font): the long
    // paragraph being laid out starts again, unless the document laid it out
    // whole meanwhile.
    void restartParagraph();
    qreal textWidth() const;
    int contentHeight() const;
    void fitHeight(bool force);
    QString wholeText() const;

    QString shown_;      // what is shown, with "…" when cut
    std::string whole_;  // the whole text when it is cut, else empty
    bool cut_ = false;
    qsizetype appended_ = 0;                      // how much of `shown_` is in the document
    std::unique_ptr<ParagraphLayout> paragraph_;  // the long one being laid out
    bool announced_ = false;                      // `completed` emitted
    int fittedWidth_ = -1;
    QTimer* parts_;
};

}  // namespace quillark::ui
