#pragma once

#include "ui/settings/ApplicationChooser.h"

namespace quillark::ui {

// A file dialog over the installed applications' desktop entries, several at
// once, whose accept button reads "Exclude". Modal to its window only, so the
// rest of the application keeps running while it is open.
class FileDialogApplicationChooser final : public ApplicationChooser {
  public:
    void choose(QWidget* parent, Chosen chosen) override;
};

}  // namespace quillark::ui
