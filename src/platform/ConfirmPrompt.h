#pragma once

#include <string>

namespace quillark {

// A question the user answers before something that cannot be undone.
struct ConfirmRequest {
    std::string message;
    std::string informativeText;
    std::string confirmTitle;  // the first button
    std::string cancelTitle;
    bool destructive = false;  // the first button destroys data
};

// Asks and waits for the answer (a modal alert). Main thread only.
class ConfirmPrompt {
  public:
    virtual ~ConfirmPrompt() = default;
    // True when the user chose the first button.
    virtual bool confirm(const ConfirmRequest& request) = 0;
};

}  // namespace quillark
