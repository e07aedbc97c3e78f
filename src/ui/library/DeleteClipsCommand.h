#pragma once

#include <QUndoCommand>
#include <vector>

#include "store/Clip.h"

namespace quillark {
class AppModel;
}

namespace quillark::ui {

// The undo step of a delete that already happened: undoing restores the
// deleted clips, with their identifiers. There is nothing to redo: the step
// leaves the stack once undone.
class DeleteClipsCommand final : public QUndoCommand {
  public:
    DeleteClipsCommand(AppModel& model, std::vector<Clip> deleted);

    // The step's name for `count` deleted clips.
    static QString actionName(std::size_t count);

    void undo() override;
    void redo() override;

  private:
    AppModel& model_;
    std::vector<Clip> deleted_;
};

}  // namespace quillark::ui
