#pragma once

#include <QKeySequenceEdit>

namespace quillark::ui {

// A key-sequence field that records a single chord: Qt's own field goes on
// to a second and third chord, and takes Tab for a key.
class ChordEdit : public QKeySequenceEdit {
    Q_OBJECT

  public:
    explicit ChordEdit(QWidget* parent = nullptr);

    // Shows a chord without announcing it; an empty sequence shows nothing.
    void showChord(const QKeySequence& chord);
    // The text the field shows, in the desktop's key names.
    QString shownText() const;

    // Whether a chord may serve as a global shortcut: it holds Ctrl, Alt or
    // Super, or it is a function key. A plain letter or Shift and a letter
    // would take that key away from every program.
    static bool isUsableChord(QKeyCombination chord);

  signals:
    void chordRecorded(QKeyCombination chord);
    void clearRequested();
    void cancelRequested();
    void focusChanged(bool focused);

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace quillark::ui
