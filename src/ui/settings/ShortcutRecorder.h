#pragma once

#include <QKeySequence>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/ShortcutRegistry.h"

class QLabel;
class QToolButton;

namespace quillark::ui {

class ChordEdit;

// Records one global shortcut for a name of the shortcut registry and stores
// it there at once, which grabs the new key. One chord only: the first key
// pressed with Ctrl, Alt or Super is the shortcut, unless the window manager,
// every program or another of our shortcuts uses it; then a line below the
// field says why and the shortcut stays as it was. Backspace or Delete alone
// clears it, Escape gives up and gives the keyboard back, Tab moves on. While
// the field records, the registry is suspended, so that the current shortcuts
// can be recorded too. A line below the field says when another program holds
// the shortcut, which then never reaches Quillark.
class ShortcutRecorder : public QWidget {
    Q_OBJECT

  public:
    // `title` names the shortcut to the user ("Smart Search").
    ShortcutRecorder(ShortcutRegistry& registry, std::string name, const QString& title,
                     QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // Refuses the chord the registry's `name` holds, which the user knows as `title`:
    // one key can start only one of them.
    void refuseChordOf(std::string name, const QString& title);

    // What the field shows: the name's shortcut in key-sequence notation, or empty.
    QString shortcutText() const;
    QWidget* field() const;
    // The line that says another program holds the shortcut; hidden while none does.
    QLabel* takenNotice() const { return taken_; }
    // The line that says why the last chord pressed was refused; hidden while none was.
    QLabel* refusalNotice() const { return refused_; }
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
    void consider(QKeyCombination chord);
    QString clashWithOthers(QKeyCombination chord) const;
    void showRefusal(const QString& reason);
    void describeField();

    struct Other {
        std::string name;
        QString title;
    };

    ShortcutRegistry& registry_;
    std::string name_;
    ChordEdit* edit_;
    QToolButton* clear_;
    QLabel* taken_;
    QLabel* refused_;
    std::vector<Other> others_;
    int observer_ = 0;
};

}  // namespace quillark::ui
