#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/Utf8.h"
#include "platform/linux/XcbReply.h"
#include "platform/linux/clipboard/X11ClipboardReaderSession.h"
#include "platform/linux/clipboard/X11TargetPlan.h"

// Which formats of a change are read, in what order, and what is kept of
// each, within the limits of time and size.
namespace quillark {
namespace {

// The most formats of one owner that are looked at.
constexpr std::size_t kMaxTargets = 4096;
// The longest name of a format that is taken for one (a MIME type has at
// most 255 characters): an owner's names are kept for as long as its copy.
constexpr std::size_t kMaxTargetName = 1024;

// Puts the entries in the order their targets were offered in.
void inOwnersOrder(X11ClipboardReader::Result& result) {
    std::unordered_map<std::string_view, std::size_t> positions;
    for (std::size_t i = 0; i < result.targets.size(); ++i) {
        positions.emplace(result.targets[i], i);
    }
    const auto position = [&](const std::string& target) {
        const auto found = positions.find(target);
        return found == positions.end() ? result.targets.size() : found->second;
    };
    std::vector<std::size_t> order(result.entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return position(result.readAs[a]) < position(result.readAs[b]);
    });
    std::vector<PasteboardEntry> entries;
    std::vector<std::string> readAs;
    for (const std::size_t i : order) {
        entries.push_back(std::move(result.entries[i]));
        readAs.push_back(std::move(result.readAs[i]));
    }
    result.entries = std::move(entries);
    result.readAs = std::move(readAs);
}

}  // namespace

std::vector<std::string> X11ClipboardReader::Session::targetNames(const std::string& bytes) {
    const std::size_t offered = bytes.size() / 4;
    const std::size_t count = std::min(offered, kMaxTargets);
    if (offered > count) {
        cut(std::to_string(offered - count) + " more formats",
            "past the first " + std::to_string(kMaxTargets));
    }
    // An owner may list no formats at all: nothing to copy, and no buffer to copy into.
    std::vector<xcb_atom_t> atoms(count);
    if (count > 0) {
        std::memcpy(atoms.data(), bytes.data(), 4 * count);
    }
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(count);
    for (const xcb_atom_t target : atoms) {
        cookies.push_back(xcb_get_atom_name(c_, target));
    }
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    std::size_t tooLong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c_, cookies[i], nullptr));
        if (!reply) {
            continue;
        }
        const std::string_view name(
            xcb_get_atom_name_name(reply.get()),
            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
        if (name.size() > kMaxTargetName) {
            ++tooLong;
        } else if (!X11TargetPlan::isMetaTarget(name) && !seen.count(name)) {
            // Spares a round trip when it is asked for.
            const auto kept = read_->atoms.emplace(name, atoms[i]).first;
            seen.insert(kept->first);
            names.emplace_back(name);
        }
    }
    if (tooLong > 0) {
        cut(std::to_string(tooLong) + " formats",
            "names over " + std::to_string(kMaxTargetName) + " bytes");
    }
    return names;
}

void X11ClipboardReader::Session::gotTargets(const std::string& bytes) {
    read_->result.targets = targetNames(bytes);
    const auto steps = read_->snapshot ? X11TargetPlan::forSnapshot(read_->result.targets)
                                       : X11TargetPlan::forChange(read_->result.targets, wanted());
    for (const auto& step : steps) {
        read_->queue.push_back({step.target, step.alternatives});
    }
    read_->phase = Phase::data;
    nextFormat();
}

void X11ClipboardReader::Session::gotFormat(std::string bytes) {
    const std::string target = read_->current;
    if (read_->snapshot) {
        // Given back as the owner gave it: same name, same type, same bytes.
        read_->kept += bytes.size();
        const std::string type = read_->type == XCB_NONE || read_->type == atom(target)
                                     ? std::string()
                                     : atomName(read_->type);
        read_->result.entries.push_back({target, std::move(bytes), type, read_->unitBits});
        read_->result.readAs.push_back(target);
        nextFormat();
        return;
    }
    if (X11TargetPlan::isText(target) && read_->unitBits != 8) {
        notHad("not 8-bit text");
        return;
    }
    if (X11TargetPlan::mustBeUtf8(target) && !isValidUtf8(bytes)) {
        notHad("not valid UTF-8");  // a Tk owner sends Latin-1 as UTF8_STRING
        return;
    }
    if (target == "STRING") {
        SharedBytes sent(std::move(bytes));
        bytes = X11TargetPlan::latin1ToUtf8(sent.str());
        read_->result.stringAsSent = std::move(sent);
    }
    read_->kept += bytes.size();
    read_->result.entries.push_back({X11TargetPlan::mimeName(target), std::move(bytes)});
    read_->result.readAs.push_back(target);
    nextFormat();
}

void X11ClipboardReader::Session::notHad(const std::string& why) {
    auto& alternatives = read_->alternatives;
    if (alternatives.empty()) {
        cut(read_->current, why);
        nextFormat();
        return;
    }
    Planned next{alternatives.front(), {alternatives.begin() + 1, alternatives.end()}};
    read_->queue.insert(read_->queue.begin(), std::move(next));
    nextFormat();
}

void X11ClipboardReader::Session::nextFormat() {
    if (read_->kept >= owner_.limits_.maxChangeBytes) {
        for (const auto& planned : read_->queue) {
            cut(planned.target,
                "past " + std::to_string(owner_.limits_.maxChangeBytes) + " bytes in all");
        }
        finish();
        return;
    }
    if (read_->queue.empty()) {
        finish();
        return;
    }
    Planned next = std::move(read_->queue.front());
    read_->queue.erase(read_->queue.begin());
    read_->alternatives = std::move(next.alternatives);
    read_->phase = Phase::data;
    request(next.target);
}

void X11ClipboardReader::Session::tooLarge() {
    const std::string target = read_->current;
    if (read_->snapshot || !X11TargetPlan::isText(target)) {
        cut(target, "over " + std::to_string(formatLimit()) + " bytes");
        nextFormat();  // another format may still do
        return;
    }
    read_->result.entries.clear();
    read_->result.readAs.clear();
    read_->result.dropped = "the format " + target + " is over " +
                            std::to_string(owner_.limits_.maxFormatBytes) + " bytes";
    finish();
}

void X11ClipboardReader::Session::checkTimes() {
    if (!read_) {
        return;
    }
    const auto now = Clock::now();
    const bool changeOver = now >= read_->changeDeadline;
    if (!changeOver && now < read_->requestDeadline) {
        return;
    }
    if (read_->phase == Phase::targets) {
        read_->result.dropped = "the owner did not list its formats in time";
        cut("the list of formats", "not in time");
        finish();
        return;
    }
    if (changeOver) {
        cutRest("not in time");
        finish();  // what arrived in time is kept
    } else {
        notHad("not in time");
    }
}

void X11ClipboardReader::Session::cutRest(const std::string& why) {
    if (read_->phase == Phase::targets) {
        cut("the list of formats", why);
        return;
    }
    if (!read_->current.empty()) {
        cut(read_->current, why);
    }
    for (const auto& planned : read_->queue) {
        cut(planned.target, why);
    }
    read_->queue.clear();
}

void X11ClipboardReader::Session::finish() {
    const bool again = read_->snapshot && read_->superseded && snapshotTries_ < kSnapshotTries;
    if (read_->snapshot && read_->superseded && !again) {
        cut("the rest", "the clipboard kept changing while it was read");
    }
    Result result = std::move(read_->result);
    result.cutShort = describeCuts();
    if (result.kind == Result::Kind::changed && result.entries.empty() &&
        (read_->superseded || read_->ownerLeft)) {
        // Nothing of it came before a newer copy or its owner's leaving: no
        // copy anyone can have any more, like one replaced before its turn.
        // A flood of owners coming and going is no flood of changes.
        result.kind = Result::Kind::missed;
        if (result.dropped.empty()) {
            result.dropped = read_->ownerLeft ? "its owner went away before it was read"
                                              : "another copy replaced it before it was read";
        }
    }
    inOwnersOrder(result);
    endRead();
    if (again) {
        // What it read belongs to an older owner: read the newest instead,
        // once the change that replaced it has been read.
        snapshotAgain_ = true;
    } else {
        owner_.onResult_(std::move(result));
    }
    if (next_) {
        const Change change = *next_;
        next_.reset();
        begin(change);
    }
    maybeSnapshot();
}

}  // namespace quillark
