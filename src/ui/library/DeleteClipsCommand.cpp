#include "ui/library/DeleteClipsCommand.h"

#include <QCoreApplication>

#include "model/AppModel.h"

namespace quillark::ui {

DeleteClipsCommand::DeleteClipsCommand(AppModel& model, std::vector<Clip> deleted)
    : model_(model), deleted_(std::move(deleted)) {
    setText(actionName(deleted_.size()));
}

QString DeleteClipsCommand::actionName(std::size_t count) {
    return count == 1 ? QCoreApplication::translate("LibraryView", "Delete Clip")
                      : QCoreApplication::translate("LibraryView", "Delete Clips");
}

void DeleteClipsCommand::undo() {
    model_.restoreClips(deleted_);
    // Once undone the step goes: a redo would delete again, which the
    // library does not offer.
    setObsolete(true);
}

void DeleteClipsCommand::redo() {
    // Pushed after the delete has happened; pushing runs this once.
}

}  // namespace quillark::ui
