#include "platform/linux/clipboard/X11SelectionServer.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "platform/linux/clipboard/SharedMimeData.h"
#include "platform/linux/clipboard/X11ClipboardForms.h"
#include "platform/linux/clipboard/XcbSelectionNotify.h"

#include "platform/linux/XcbReply.h"

namespace quillark {
namespace {

template <typename T>
using Reply = XcbReply<T>;

std::uint8_t unitBitsOf(int bits) {
    return bits == 16 || bits == 32 ? static_cast<std::uint8_t>(bits) : 8;
}

}  // namespace

X11SelectionServer::X11SelectionServer(xcb_connection_t* connection,
                                       X11ClipboardReader::OwnClient ownClient,
                                       QClipboard* clipboard)
    : c_(connection),
      ownClient_(ownClient),
      clipboard_(clipboard),
      // A slice leaves most of a frame to the rest of the GUI thread.
      jobs_(std::chrono::milliseconds(4), [connection] { xcb_flush(connection); }),
      sender_(connection, jobs_,
              X11IncrementalSender::Limits{32, std::chrono::seconds(5), maxDirectBytes}) {
    const auto atoms =
        intern({"CLIPBOARD", "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "XdndSelection"});
    clipboardAtom_ = atoms[0];
    targets_ = atoms[1];
    multiple_ = atoms[2];
    timestamp_ = atoms[3];
    meta_ = {targets_, multiple_, timestamp_, atoms[4]};
    dragAtom_ = atoms[5];
    // Qt asks the server to tell it of every change of owner of both
    // selections; seen here too, they tell when ours began.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present != 0) {
        ownerEvent_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        // Qt asks for no such news of the drag's selection: asked here,
        // on the root window, which every connection may name.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_xfixes_select_selection_input(
            c_, root, dragAtom_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    connect(clipboard_, &QClipboard::changed, this, &X11SelectionServer::changed);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SelectionServer::~X11SelectionServer() {
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

std::vector<xcb_atom_t> X11SelectionServer::intern(const std::vector<std::string>& names) {
    // Every name not known yet is asked for once, all before the first answer.
    std::vector<std::pair<std::string, xcb_intern_atom_cookie_t>> asked;
    std::unordered_set<std::string_view> askedNames;
    for (const auto& name : names) {
        if (atoms_.count(name) == 0 && askedNames.insert(name).second) {
            asked.emplace_back(name, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()),
                                                     name.c_str()));
        }
    }
    for (const auto& [name, cookie] : asked) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookie, nullptr));
        if (reply && reply->atom != XCB_NONE) {
            atoms_.emplace(name, reply->atom);
        }
    }
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const auto& name : names) {
        const auto known = atoms_.find(name);
        atoms.push_back(known == atoms_.end() ? XCB_NONE : known->second);
    }
    return atoms;
}

std::vector<X11SelectionServer::Format> X11SelectionServer::formatsOf(
    const std::vector<PasteboardEntry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size() * 2);
    for (const auto& entry : entries) {
        names.push_back(entry.type);
        names.push_back(entry.dataType.empty() ? entry.type : entry.dataType);
    }
    const auto atoms = intern(names);
    std::vector<Format> formats;
    std::unordered_set<xcb_atom_t> known;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const xcb_atom_t target = atoms[2 * i];
        const xcb_atom_t type = atoms[2 * i + 1];
        if (target != XCB_NONE && type != XCB_NONE && known.insert(target).second) {
            formats.push_back({target, type, unitBitsOf(entries[i].unitBits), entries[i].bytes});
        }
    }
    return formats;
}

void X11SelectionServer::offer(QClipboard::Mode mode, const QMimeData* handed,
                               const std::vector<PasteboardEntry>& entries, bool whole) {
    if (mode != QClipboard::Clipboard && mode != QClipboard::Selection) {
        return;
    }
    Offer& offer = mode == QClipboard::Clipboard ? clipboardOffer_ : primaryOffer_;
    offer.offered = std::make_shared<const Offered>(Offered{
        formatsOf(
            whole ? entries
                  : X11ClipboardForms::withLinkForm(X11ClipboardForms::withTextTargets(entries))),
        whole});
    offer.handed = handed;
    offer.readOnRequest = false;
}

// An offer lasts as long as Qt holds the contents it was made for: Qt
// deletes them when anything else is put on the selection (a copy in a
// text field) and when another program takes it. Contents a widget of ours
// gave Qt are offered from then on; they are not read before a request asks
// for them (a selection made with the keyboard changes PRIMARY at every key).
// Another program's contents are never read here: Qt would ask that program
// for them and wait.
void X11SelectionServer::changed(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard && mode != QClipboard::Selection) {
        return;
    }
    Offer& offer = mode == QClipboard::Clipboard ? clipboardOffer_ : primaryOffer_;
    const bool owned =
        mode == QClipboard::Clipboard ? clipboard_->ownsClipboard() : clipboard_->ownsSelection();
    if (owned && !offer.handed.isNull()) {
        return;
    }
    offer = {};
    if (!owned) {
        return;
    }
    // The pasteboard's own are offered as it hands them over.
    const QMimeData* held = clipboard_->mimeData(mode);
    if (held != nullptr && qobject_cast<const SharedMimeData*>(held) == nullptr &&
        !held->inherits("QInternalMimeData") && !held->hasImage()) {
        offer.handed = held;
        offer.readOnRequest = true;
    }
}

std::shared_ptr<const X11SelectionServer::Offered> X11SelectionServer::offerOf(
    const QMimeData& handed) {
    std::vector<PasteboardEntry> entries;
    for (const QString& format : handed.formats()) {
        entries.push_back({format.toStdString(), handed.data(format).toStdString()});
    }
    return std::make_shared<const Offered>(
        Offered{formatsOf(X11ClipboardForms::withTextTargets(std::move(entries))), true});
}

bool X11SelectionServer::holdsDrag() const {
    return ownerEvent_ == 0 || ownedSince_.count(dragAtom_) != 0;
}

bool X11SelectionServer::holds(xcb_atom_t selection) const {
    if (selection == clipboardAtom_) {
        return clipboard_->ownsClipboard();
    }
    return selection == XCB_ATOM_PRIMARY && clipboard_->ownsSelection();
}

X11SelectionServer::Offer* X11SelectionServer::offerFor(xcb_atom_t selection) {
    if (selection == clipboardAtom_) {
        return &clipboardOffer_;
    }
    if (selection == XCB_ATOM_PRIMARY) {
        return &primaryOffer_;
    }
    return nullptr;
}

bool X11SelectionServer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto kind = event->response_type & 0x7f;
    if (ownerEvent_ != 0 && kind == ownerEvent_) {
        const auto& notify = *static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
        ownerChanged(notify);
        return notify.selection == dragAtom_;  // only the others are Qt's own
    }
    if (kind != XCB_SELECTION_REQUEST) {
        return sender_.handle(*event);
    }
    const auto& request = *static_cast<const xcb_selection_request_event_t*>(message);
    if (!ownClient_.owns(request.owner)) {
        return false;
    }
    if (dragAtom_ != XCB_NONE && request.selection == dragAtom_ && holdsDrag()) {
        return false;  // the drop target's, for the drag of ours Qt answers from
    }
    // Only another program sending it itself brings a request for a
    // selection this program does not hold: refused in turn, where Qt would
    // write a warning for each of a flood.
    if (!holds(request.selection)) {
        queue(request, nullptr);
        return true;
    }
    Offer* offer = offerFor(request.selection);
    if (offer != nullptr && offer->readOnRequest && !offer->handed.isNull()) {
        offer->offered = offerOf(*offer->handed);
        offer->readOnRequest = false;
    }
    std::shared_ptr<const Offered> offered = offer == nullptr ? nullptr : offer->offered;
    if (request.target != multiple_ &&
        !answersHere(request.target, request.selection, offered.get())) {
        return false;
    }
    queue(request, std::move(offered));
    return true;
}

const X11SelectionServer::Format* X11SelectionServer::Offered::find(xcb_atom_t target) const {
    const auto format = std::find_if(formats.begin(), formats.end(),
                                     [&](const Format& f) { return f.target == target; });
    return format == formats.end() ? nullptr : &*format;
}

void X11SelectionServer::ownerChanged(const xcb_xfixes_selection_notify_event_t& notify) {
    if (notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
        ownClient_.owns(notify.owner)) {
        ownedSince_[notify.selection] = notify.selection_timestamp;
    } else {
        ownedSince_.erase(notify.selection);
    }
}

// What the pasteboard or a widget of ours put on a selection is answered
// here, a slice at a time, and so is every request for what it does not
// offer: Qt answers every request it is handed at once, each with a copy of
// the format (a round trip for a target it does not know, a conversion of
// the whole URI list for a link), so a flood of requests would hold the GUI
// thread for seconds. What is not offered is refused.
bool X11SelectionServer::answersHere(xcb_atom_t target, xcb_atom_t selection,
                                     const Offered* offered) const {
    if (offered == nullptr) {
        return false;
    }
    // Without XFixes only Qt knows since when the selection is ours.
    return target != timestamp_ || ownedSince_.count(selection) != 0;
}

void X11SelectionServer::queue(const xcb_selection_request_event_t& request,
                               std::shared_ptr<const Offered> offered) {
    if (jobs_.pending() >= maxWaiting) {
        // Sent with the next slice's.
        notifySelectionRequestor(c_, request, XCB_NONE, false);
        return;
    }
    jobs_.post([this, request, offered = std::move(offered)] {
        if (request.target == multiple_) {
            answerMultiple(request, offered.get());
        } else {
            answer(request, offered.get());
        }
    });
}

void X11SelectionServer::answer(const xcb_selection_request_event_t& request,
                                const Offered* offered) {
    const Format* format = offered == nullptr ? nullptr : offered->find(request.target);
    // Clients older than ICCCM 2 name no property: the target stands in.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    if (request.target == timestamp_) {
        const auto since = ownedSince_.find(request.selection);
        const bool known = since != ownedSince_.end();
        if (known) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &since->second);
        }
        notifySelectionRequestor(c_, request, known ? property : XCB_NONE, false);
        return;
    }
    // What is not offered is refused, whatever Qt could make of it.
    const bool given = format != nullptr && format->bytes.size() > maxDirectBytes
                           ? sendInPieces(request.requestor, property, *format)
                           : convert(request.requestor, request.target, property, offered);
    notifySelectionRequestor(c_, request, given ? property : XCB_NONE, false);
}

bool X11SelectionServer::sendInPieces(xcb_window_t requestor, xcb_atom_t property,
                                      const Format& format) {
    // The events of a window of Qt's own connection are Qt's to choose.
    if (ownClient_.owns(requestor) || format.bytes.size() % (format.unitBits / 8) != 0) {
        return false;
    }
    return sender_.start(requestor, property, format.type, format.unitBits, format.bytes);
}

void X11SelectionServer::answerMultiple(const xcb_selection_request_event_t& request,
                                        const Offered* offered) {
    std::optional<AtomPairs> pairs;
    if (offerFor(request.selection) != nullptr && request.property != XCB_NONE) {
        pairs = readPairs(request.requestor, request.property);
    }
    if (!pairs) {
        notifySelectionRequestor(c_, request, XCB_NONE, false);
        return;
    }
    // Each pair refused has its property replaced by None, and the list is
    // written back for the requestor to see which. All the pairs together
    // carry no more than one request's answer: a thousand pairs naming one
    // large format would hold the GUI thread for all of it at once.
    bool refused = false;
    std::size_t room = maxDirectBytes;
    for (std::size_t i = 0; i < pairs->atoms.size(); i += 2) {
        const xcb_atom_t target = pairs->atoms[i];
        xcb_atom_t& property = pairs->atoms[i + 1];
        const Format* format = offered == nullptr ? nullptr : offered->find(target);
        const std::size_t size = format == nullptr ? 0 : format->bytes.size();
        if (target == multiple_ || target == timestamp_ || property == XCB_NONE || size > room ||
            !convert(request.requestor, target, property, offered)) {
            property = XCB_NONE;
            refused = true;
        } else {
            room -= size;
        }
    }
    if (refused) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            pairs->type, 32, static_cast<std::uint32_t>(pairs->atoms.size()),
                            pairs->atoms.data());
    }
    notifySelectionRequestor(c_, request, request.property, false);
}

// The pairs a MULTIPLE request names: its property must hold a whole number
// of 32-bit atom pairs, and no more than are answered.
std::optional<X11SelectionServer::AtomPairs> X11SelectionServer::readPairs(xcb_window_t requestor,
                                                                           xcb_atom_t property) {
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<std::uint32_t>(2 * maxMultiplePairs)),
        &error));
    std::free(error);  // a requestor already gone: refused like any bad request
    if (!reply || reply->type == XCB_NONE || reply->format != 32 || reply->bytes_after != 0) {
        return std::nullopt;
    }
    const auto bytes = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (bytes == 0 || bytes % (2 * sizeof(xcb_atom_t)) != 0) {
        return std::nullopt;
    }
    AtomPairs pairs;
    pairs.type = reply->type;
    pairs.atoms.resize(bytes / sizeof(xcb_atom_t));
    std::memcpy(pairs.atoms.data(), xcb_get_property_value(reply.get()), bytes);
    return pairs;
}

bool X11SelectionServer::convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                                 const Offered* offered) {
    if (offered == nullptr) {
        return false;
    }
    if (target == targets_) {
        sendTargets(requestor, property, *offered);
        return true;
    }
    const Format* format = offered->find(target);
    const std::size_t unitBytes = format == nullptr ? 1 : format->unitBits / 8;
    if (format == nullptr || format->bytes.size() > maxDirectBytes ||
        format->bytes.size() % unitBytes != 0) {
        return false;
    }
    xcb_change_property(
        c_, XCB_PROP_MODE_REPLACE, requestor, property, format->type, format->unitBits,
        static_cast<std::uint32_t>(format->bytes.size() / unitBytes), format->bytes.data());
    return true;
}

void X11SelectionServer::sendTargets(xcb_window_t requestor, xcb_atom_t property,
                                     const Offered& offered) {
    std::vector<xcb_atom_t> targets;
    targets.reserve(offered.formats.size() + meta_.size());
    for (const auto& format : offered.formats) {
        targets.push_back(format.target);
    }
    targets.insert(targets.end(), meta_.begin(), meta_.end());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(targets.size()), targets.data());
}

}  // namespace quillark
