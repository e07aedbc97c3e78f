#pragma once

#include "platform/ConfirmPrompt.h"

namespace quillark {

// A modal QMessageBox with the confirming button first; Escape cancels, and
// Return does too when the confirming button destroys data.
class MessageBoxConfirmPrompt final : public ConfirmPrompt {
  public:
    bool confirm(const ConfirmRequest& request) override;
};

}  // namespace quillark
