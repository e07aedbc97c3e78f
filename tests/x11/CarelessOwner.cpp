// A clipboard owner that gets the protocol wrong, as careless or hostile
// programs do:
//   x11_careless_owner MODE [TEXT]
// It offers TEXT (default "careless") as UTF8_STRING and answers as MODE says:
//   targets8      the list of formats as 7 bytes of 8-bit data
//   targets16     the list of formats in 16-bit units
//   targetsjunk   100,000 atoms: None, ids no atom has, the text's own among
//                 them early on; then the text as asked
//   targetslong   ten formats named with 2,000 characters each beside the text
//   targetsincr   the list of formats in pieces (INCR), then the text as asked
//   wrongtype     the text typed INTEGER in 32-bit units
//   gone          the text's property deleted before the answer is sent
//   incrstall     INCR announced, no piece ever sent
//   incrzero      INCR, then at once the empty piece that ends it
//   increndless   INCR, then 64 KB pieces for as long as they are taken
//   incrburst     INCR, then one piece of the text 2,000 times over, put
//                 there in 2,000 appends without a pause (a piece growing
//                 while it is read), ended once all of it was taken
//   incrdies      INCR, one piece, then the owner exits mid-transfer
//   incrgone      INCR, one piece, then the owner destroys its window and
//                 stays
//   incrhuge      INCR announcing 4 GB
//   elsewhere     the text put where asked, but the requestor told of it as
//                 if it were the root window's
//   flood N [TEXT [CHILDREN]]  takes and drops CLIPBOARD and PRIMARY N times
//                 as fast as it can, with a window holding CHILDREN windows
//                 (none unless named), then holds CLIPBOARD with TEXT and
//                 answers properly
// Prints "ready" once it owns the clipboard (the flood: once it is over);
// runs until killed, except incrdies.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "XcbOwner.h"
#include "platform/linux/clipboard/XcbSelectionNotify.h"

namespace {

using quillark::test::atom;
using quillark::test::XcbReply;

struct Atoms {
    xcb_atom_t clipboard;
    xcb_atom_t targets;
    xcb_atom_t utf8;
    xcb_atom_t incr;
};

void put(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
         std::uint8_t bits, const void* data, std::size_t bytes) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, bits,
                        static_cast<std::uint32_t>(bytes * 8 / bits), data);
}

// Takes and drops both selections `times` times, with no pause.
void flood(xcb_connection_t* c, xcb_window_t window, const Atoms& atoms, int times) {
    for (int i = 0; i < times; ++i) {
        for (const xcb_atom_t selection : {atoms.clipboard, xcb_atom_t{XCB_ATOM_PRIMARY}}) {
            xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
            xcb_set_selection_owner(c, XCB_NONE, selection, XCB_CURRENT_TIME);
        }
        if (i % 256 == 0) {
            // Keeps the server's answers to its own requests from piling up.
            xcb_discard_reply(c, xcb_get_input_focus(c).sequence);
        }
    }
    XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The text's pieces: the first request gets INCR, each deletion the next.
class Transfer {
  public:
    Transfer(xcb_connection_t* c, const std::string& mode, const std::string& text)
        : c_(c), mode_(mode), text_(text) {}

    // Sends `list` (the formats, for targetsincr) or the text in pieces.
    void begin(const xcb_selection_request_event_t& request, const Atoms& atoms,
               std::vector<xcb_atom_t> list = {}) {
        requestor_ = request.requestor;
        property_ = request.property;
        type_ = list.empty() ? atoms.utf8 : xcb_atom_t{XCB_ATOM_ATOM};
        list_ = std::move(list);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, requestor_, XCB_CW_EVENT_MASK, &mask);
        std::uint32_t announced = 4096;
        if (mode_ == "increndless") {
            announced = 1 << 20;
        } else if (mode_ == "incrhuge") {
            announced = 0xFFFFFFFFu;
        }
        put(c_, requestor_, property_, atoms.incr, 32, &announced, 4);
        pieces_ = 0;
        appendsSeen_ = 0;
    }

    // False once this owner is to exit.
    bool deleted(const xcb_property_notify_event_t& event) {
        if (mode_ == "incrburst" && event.window == requestor_ && event.atom == property_) {
            burst(event);
            return true;
        }
        if (event.window != requestor_ || event.atom != property_ ||
            event.state != XCB_PROPERTY_DELETE || mode_ == "incrstall") {
            return true;
        }
        ++pieces_;
        if (!list_.empty()) {
            if (pieces_ <= 2) {
                put(c_, requestor_, property_, type_, 32, list_.data(),
                    pieces_ == 1 ? list_.size() * 4 : 0);
            }
        } else if (mode_ == "incrzero") {
            put(c_, requestor_, property_, type_, 8, "", 0);
        } else if (mode_ == "increndless") {
            const std::string piece(64 * 1024, 'x');
            put(c_, requestor_, property_, type_, 8, piece.data(), piece.size());
        } else if (mode_ == "incrdies" || mode_ == "incrgone") {
            if (pieces_ > 1) {
                return false;
            }
            put(c_, requestor_, property_, type_, 8, text_.data(), text_.size());
        }
        xcb_flush(c_);
        return true;
    }

  private:
    static constexpr int kBurst = 2000;

    // The empty piece goes once the requestor deleted what the last append
    // put there: this owner is told of its own appends in turn with the
    // requestor's deletions.
    void burst(const xcb_property_notify_event_t& event) {
        if (event.state == XCB_PROPERTY_NEW_VALUE) {
            ++appendsSeen_;
            return;
        }
        if (pieces_ == 0) {
            pieces_ = 1;
            for (int i = 0; i < kBurst; ++i) {
                xcb_change_property(c_, i == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND,
                                    requestor_, property_, type_, 8,
                                    static_cast<std::uint32_t>(text_.size()), text_.data());
            }
        } else if (pieces_ == 1 && appendsSeen_ >= kBurst + 1) {
            pieces_ = 2;
            put(c_, requestor_, property_, type_, 8, "", 0);
        }
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    std::string mode_;
    std::string text_;
    xcb_window_t requestor_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    xcb_atom_t type_ = XCB_NONE;
    std::vector<xcb_atom_t> list_;
    int pieces_ = 0;
    // The announcement's and the burst's.
    int appendsSeen_ = 0;
};

// Puts the list of formats in the requestor's property, as MODE gets it wrong.
void listTargets(xcb_connection_t* c, const xcb_selection_request_event_t& request,
                 const std::string& mode, const Atoms& atoms) {
    const std::vector<xcb_atom_t> offered = {atoms.targets, atoms.utf8};
    if (mode == "targets8") {
        put(c, request.requestor, request.property, XCB_ATOM_ATOM, 8, offered.data(), 7);
    } else if (mode == "targets16") {
        const std::vector<std::uint16_t> units = {static_cast<std::uint16_t>(atoms.targets),
                                                  static_cast<std::uint16_t>(atoms.utf8), 0};
        put(c, request.requestor, request.property, XCB_ATOM_ATOM, 16, units.data(), 6);
    } else if (mode == "targetsjunk") {
        std::vector<xcb_atom_t> junk(100'000);
        for (std::size_t i = 0; i < junk.size(); ++i) {
            junk[i] = i % 3 == 0 ? XCB_NONE : 0x1FFFFFFFu - static_cast<xcb_atom_t>(i);
        }
        junk[1000] = atoms.utf8;
        put(c, request.requestor, request.property, XCB_ATOM_ATOM, 32, junk.data(),
            junk.size() * 4);
    } else if (mode == "targetslong") {
        std::vector<xcb_atom_t> named = offered;
        for (char letter = 'a'; letter < 'k'; ++letter) {
            named.push_back(atom(c, "application/x-" + std::string(2000, letter)));
        }
        put(c, request.requestor, request.property, XCB_ATOM_ATOM, 32, named.data(),
            named.size() * 4);
    } else {
        put(c, request.requestor, request.property, XCB_ATOM_ATOM, 32, offered.data(),
            offered.size() * 4);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool flooding = mode == "flood";
    const std::string text = argc > (flooding ? 3 : 2) ? argv[flooding ? 3 : 2] : "careless";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0 || mode.empty() || (flooding && argc < 3)) {
        std::fprintf(stderr, "usage: x11_careless_owner MODE [TEXT] | flood N [TEXT [CHILDREN]]\n");
        return 2;
    }
    const Atoms atoms{atom(c, "CLIPBOARD"), atom(c, "TARGETS"), atom(c, "UTF8_STRING"),
                      atom(c, "INCR")};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (flooding) {
        for (int i = argc > 4 ? std::atoi(argv[4]) : 0; i > 0; --i) {
            xcb_create_window(c, XCB_COPY_FROM_PARENT, xcb_generate_id(c), window, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        flood(c, window, atoms, std::atoi(argv[2]));
    }
    xcb_set_selection_owner(c, window, atoms.clipboard, XCB_CURRENT_TIME);
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.clipboard), nullptr));
    if (!owner || owner->owner != window) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    Transfer transfer(c, mode, text);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const XcbReply<xcb_generic_event_t> hold(event);
        const auto kind = event->response_type & 0x7F;
        if (kind == XCB_PROPERTY_NOTIFY) {
            if (!transfer.deleted(*reinterpret_cast<xcb_property_notify_event_t*>(event))) {
                if (mode == "incrdies") {
                    return 0;
                }
                xcb_destroy_window(c, window);
                xcb_flush(c);
            }
            continue;
        }
        if (kind != XCB_SELECTION_REQUEST) {
            continue;
        }
        const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (request.target == atoms.targets && mode == "targetsincr") {
            transfer.begin(request, atoms, {atoms.targets, atoms.utf8});
        } else if (request.target == atoms.targets) {
            listTargets(c, request, mode, atoms);
        } else if (request.target != atoms.utf8) {
            quillark::notifySelectionRequestor(c, request, XCB_NONE);
            continue;
        } else if (mode.rfind("incr", 0) == 0) {
            transfer.begin(request, atoms);
        } else if (mode == "wrongtype") {
            const std::uint32_t words[] = {0x64636261, 0x68676665};
            put(c, request.requestor, request.property, XCB_ATOM_INTEGER, 32, words, 8);
        } else {
            put(c, request.requestor, request.property, atoms.utf8, 8, text.data(), text.size());
            if (mode == "gone") {
                xcb_delete_property(c, request.requestor, request.property);
            }
        }
        if (mode == "elsewhere" && request.target == atoms.utf8) {
            // Sent to the requestor's window, but for another.
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request.time;
            notify.requestor = root;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.property = request.property;
            xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(c);
            continue;
        }
        quillark::notifySelectionRequestor(c, request, request.property);
    }
    return 0;
}
