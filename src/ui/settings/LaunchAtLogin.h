#pragma once

#include "platform/Log.h"
#include "platform/LoginItem.h"

namespace quillark::ui {

// Turns the login item on or off and answers with what is true afterwards:
// whether it is enabled now. A failure is logged ("Launch at login change
// failed: %s") and goes no further.
bool setLaunchAtLogin(LoginItem& item, const Logger& log, bool enabled);

}  // namespace quillark::ui
