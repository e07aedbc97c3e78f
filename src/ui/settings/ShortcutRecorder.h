#pragma once

#include <QKeySequence>
#include <QWidget>
#include <optional>
#include <string>

#include "platform/ShortcutRegistry.h"

class QLabel;
class QToolButton;

namespace quillark::ui {

class ChordEdit;

// Records one global shortcut for a name of the shortcut registry and stores
// it there at once, which grabs the new key. One chord only: the first key
// pressed with Ctrl, Alt or Super (or a function key alone) is the shortcut.
// Backspace or Delete alone clears it, Escape gives up, Tab moves on. While
// the field has the keyboard focus the registry is suspended, so that the
// current shortcuts can be recorded too. A line below the field says when
// another program holds the shortcut, which then never reaches Quillark.
class ShortcutRecorder : public QWidget {
    Q_OBJECT

  public:
    ShortcutRecorder(ShortcutRegistry& registry, std::string name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // What the field shows: the name's shortcut in key-sequence notation, or empty.
    QString shortcutText() const;
    QWidget* field() const;
    // The line that says another program holds the shortcut; hidden while none does.
    QLabel* takenNotice() const { return taken_; }
    // Makes `label`, placed at the recorder's top beside it, as tall as the
    // field's row: its text then stays level with the field's when the line
    // below shows.
    void levelWithField(QLabel* label) const;

  signals:
    // After the registry stored a recorded shortcut, or an empty text after it cleared it.
    void shortcutRecorded(const QString& shortcut);

  private:
    void showStored();
    void store(const std::optional<QKeySequence>& chord);

    ShortcutRegistry& registry_;
    std::string name_;
    ChordEdit* edit_;
    QToolButton* clear_;
    QLabel* taken_;
    int observer_ = 0;
};

}  // namespace quillark::ui
