#include "platform/linux/WmClass.h"

namespace quillark {

std::optional<WmClass> WmClass::parse(std::string_view value) {
    const auto nul = value.find('\0');
    WmClass wmClass;
    wmClass.instance = std::string(value.substr(0, nul));
    if (nul != std::string_view::npos) {
        const std::string_view rest = value.substr(nul + 1);
        wmClass.className = std::string(rest.substr(0, rest.find('\0')));
    }
    if (wmClass.instance.empty() && wmClass.className.empty()) {
        return std::nullopt;
    }
    return wmClass;
}

std::optional<WmClass> WmClass::fromReply(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->type != XCB_ATOM_STRING || reply->format != 8) {
        return std::nullopt;
    }
    return parse(std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                                  static_cast<std::size_t>(xcb_get_property_value_length(reply))));
}

}  // namespace quillark
