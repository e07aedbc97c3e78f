#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillark {

// The two names of an X11 window's WM_CLASS property.
struct WmClass {
    std::string instance;
    std::string className;

    // From the property's value: two NUL-terminated strings, the instance
    // then the class. Nothing when both are empty.
    static std::optional<WmClass> parse(std::string_view value);
    // From a reply to a request for WM_CLASS of type STRING; nothing for no
    // reply or a value of another type.
    static std::optional<WmClass> fromReply(const xcb_get_property_reply_t* reply);
};

}  // namespace quillark
