/*
 * Decides once, at construction, whether keystrokes can be posted: trust holds exactly when the X
 * server reports the XTEST extension present on the given connection.
 */
#include "platform/linux/shell/XTestAccessibilityTrust.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillark {

XTestAccessibilityTrust::XTestAccessibilityTrust(xcb_connection_t* connection) {
    if (connection == nullptr) {
        return;
    }
    const char* name = "XTEST";
    const auto cookie =
        xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
    trusted_ = reply && reply->present;
}

}  // namespace quillark
