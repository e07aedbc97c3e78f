#include "PingProbe.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quillark::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::milliseconds(10);

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr),
        &std::free);
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

PingProbe::PingProbe(int pid) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = atom(connection_, "WM_PROTOCOLS");
    ping_ = atom(connection_, "_NET_WM_PING");
    const xcb_atom_t pidAtom = atom(connection_, "_NET_WM_PID");
    // The whole tree: a window may sit in a window manager's frame or a tray's socket.
    std::vector<xcb_window_t> level{root_};
    while (!level.empty() && window_ == XCB_WINDOW_NONE) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : level) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr),
                &std::free);
            if (!tree) {
                continue;
            }
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                const xcb_window_t child = children[i];
                const auto owner = cardinals(connection_, child, pidAtom, XCB_ATOM_CARDINAL);
                const auto takes = cardinals(connection_, child, protocols_, XCB_ATOM_ATOM);
                if (!owner.empty() && owner[0] == static_cast<std::uint32_t>(pid) &&
                    std::find(takes.begin(), takes.end(), ping_) != takes.end()) {
                    window_ = child;
                    break;
                }
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    if (window_ == XCB_WINDOW_NONE) {
        return;
    }
    // The answers are sent to the root window for its structure or substructure listeners.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

PingProbe::~PingProbe() {
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    xcb_disconnect(connection_);
}

double PingProbe::longestSince() {
    return longest_.exchange(0);
}

void PingProbe::run(std::stop_token stop) {
    std::uint32_t serial = 0;
    while (!stop.stop_requested()) {
        const auto sent = Clock::now();
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = ++serial;
        event.data.data32[2] = window_;
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        if (!awaitAnswer(serial, stop)) {
            return;
        }
        const double trip = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        double seen = longest_.load();
        while (trip > seen && !longest_.compare_exchange_weak(seen, trip)) {
        }
        ++answered_;
        std::this_thread::sleep_until(sent + kInterval);
    }
}

bool PingProbe::awaitAnswer(std::uint32_t serial, std::stop_token& stop) {
    const int fd = xcb_get_file_descriptor(connection_);
    while (!stop.stop_requested()) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
            Reply<xcb_generic_event_t> event(raw, &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                continue;
            }
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type == protocols_ && message->data.data32[0] == ping_ &&
                message->data.data32[1] == serial) {
                return true;
            }
        }
        if (xcb_connection_has_error(connection_)) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 20);
    }
    return false;
}

}  // namespace quillark::bench
