#pragma once

#include <QKeySequenceEdit>

namespace quillark::ui {

// A key-sequence field that records a single chord: Qt's own field goes on
// to a second and third chord, and takes Tab for a key. It records while it
// has the keyboard focus, from when it gets it (or is clicked, or Return or
// Space is pressed in it) until Escape or the focus leaves; only then is the
// whole keyboard its own, so a shortcut another program holds can be pressed
// into it too.
class ChordEdit : public QKeySequenceEdit {
    Q_OBJECT

  public:
    explicit ChordEdit(QWidget* parent = nullptr);
    ~ChordEdit() override;

    // Shows a chord without announcing it; an empty sequence shows nothing.
    void showChord(const QKeySequence& chord);
    // The text the field shows, in the desktop's key names.
    QString shownText() const;
    // Names the field and the text inside it, which has the focus the
    // assistive tools report.
    void setFieldName(const QString& name);

    bool isRecording() const { return recording_; }
    // Ends recording and gives the keyboard back; the focus stays.
    void stopRecording();

    // Why a chord can't serve as a global shortcut, in a line for the user;
    // empty when it can. A key without Ctrl, Alt or Super would be taken from
    // every program, and the window manager's and every program's own chords
    // (Alt+Tab, Ctrl+C) would stop working everywhere.
    static QString refusal(QKeyCombination chord);

  signals:
    // A chord pressed while recording: not yet refused nor stored.
    void chordPressed(QKeyCombination chord);
    void clearRequested();
    void cancelRequested();
    void recordingChanged(bool recording);

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void startRecording();

    bool recording_ = false;
};

}  // namespace quillark::ui
