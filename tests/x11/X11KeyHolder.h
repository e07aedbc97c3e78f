#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace quillark::test {

// Another X client holding a letter's key with Ctrl+Alt (Control and Mod1),
// as a previous instance of the application or another program would.
class KeyHolder {
  public:
    explicit KeyHolder(char letter = 'v') : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        // Find the keycode whose first keysym is the letter.
        const auto cookie = xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                                     setup->max_keycode - setup->min_keycode + 1);
        auto* reply = xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
            if (syms[(code - setup->min_keycode) * reply->keysyms_per_keycode] ==
                static_cast<xcb_keysym_t>(letter)) {
                xcb_grab_key(connection_, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                             static_cast<xcb_keycode_t>(code), XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
            }
        }
        std::free(reply);
        sync();
    }
    ~KeyHolder() { quit(); }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;

    void quit() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }

  private:
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t* connection_;
};

}  // namespace quillark::test
