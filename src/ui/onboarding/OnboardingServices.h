#pragma once

#include "platform/LoginItem.h"
#include "platform/ShortcutRegistry.h"

namespace quillark::ui {

// What onboarding needs besides the application model: the real services in
// the application, fakes in tests. They outlive the window.
struct OnboardingServices {
    ShortcutRegistry& shortcuts;
    LoginItem& loginItem;
};

}  // namespace quillark::ui
