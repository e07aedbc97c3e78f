#pragma once

#include <QTextBlock>

namespace quillark::ui {

// Lays out one paragraph (block) of a plain-text document a few lines at a
// time, line for line as the document's own layout would lay it out at once.
// Between calls the block's layout holds the lines made so far, so it can be
// painted, measured and hit; the document leaves a block that has lines alone
// until its text, font or width changes.
class ParagraphLayout {
  public:
    // Begins laying out `block` for a document `width` pixels wide.
    ParagraphLayout(const QTextBlock& block, qreal width);

    // Lays out lines until at least `characters` more are laid out; true
    // once the whole paragraph is.
    bool layOut(qsizetype characters);

    const QTextBlock& block() const { return block_; }
    bool isDone() const { return done_; }

  private:
    QTextBlock block_;
    qreal margin_ = 0;
    qreal lineWidth_ = 0;
    qreal height_ = 0;
    bool done_ = false;
};

}  // namespace quillark::ui
