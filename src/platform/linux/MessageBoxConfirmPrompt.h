#pragma once

#include "platform/ConfirmPrompt.h"

namespace quillark {

// A modal QMessageBox with the confirming button first; Escape cancels.
class MessageBoxConfirmPrompt final : public ConfirmPrompt {
  public:
    bool confirm(const ConfirmRequest& request) override;
};

}  // namespace quillark
