#include "ui/settings/LaunchAtLogin.h"

#include <stdexcept>

namespace quillark::ui {

bool setLaunchAtLogin(LoginItem& item, const Logger& log, bool enabled) {
    try {
        if (enabled) {
            item.registerItem();
        } else {
            item.unregisterItem();
        }
    } catch (const std::exception& error) {
        log.error("Launch at login change failed: %s", {error.what()});
    }
    return item.status() == LoginItem::Status::enabled;
}

}  // namespace quillark::ui
