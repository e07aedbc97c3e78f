#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/linux/X11ClipboardReaderSession.h"
#include "platform/linux/XcbReply.h"

// Which formats of a change are read, in what order, and what is kept of
// each, within the limits of time and size.
namespace quillark {
namespace {

// The most formats of one owner that are looked at.
constexpr std::size_t kMaxTargets = 256;

bool isMetaTarget(std::string_view name) {
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" ||
           name == "SAVE_TARGETS" || name == "DELETE" || name == "INCR";
}

// Targets a snapshot never asks for: asking does something to the owner or
// its selection, or the answer names a server resource of the owner's (gone
// with it) rather than holding data.
bool leftOutOfSnapshot(std::string_view name) {
    return name == "INSERT_SELECTION" || name == "INSERT_PROPERTY" || name == "PIXMAP" ||
           name == "BITMAP" || name == "DRAWABLE" || name == "COLORMAP" || name == "CLIENT_WINDOW";
}

// The MIME name a format read is kept under.
std::string mimeName(const std::string& target) {
    if (target == "UTF8_STRING") {
        return "text/plain;charset=utf-8";
    }
    if (target == "STRING") {
        return "text/plain";
    }
    return target;
}

// Formats whose size past the limit drops the change whole: the text cap
// drops a change, so a text cut short must not let another format through.
bool isTextTarget(const std::string& target) {
    return target == "text/plain;charset=utf-8" || target == "UTF8_STRING" ||
           target == "text/plain" || target == "STRING" || target == "text/uri-list" ||
           target == "x-special/gnome-copied-files";
}

std::string latin1ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

void X11ClipboardReader::Session::gotTargets(const std::string& bytes) {
    const std::size_t count = std::min(bytes.size() / 4, kMaxTargets);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        xcb_atom_t target = XCB_NONE;
        std::memcpy(&target, bytes.data() + 4 * i, 4);
        cookies.push_back(xcb_get_atom_name(c_, target));
    }
    std::vector<std::string>& targets = read_->result.targets;
    for (const auto cookie : cookies) {
        const XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c_, cookie, nullptr));
        if (!reply) {
            continue;
        }
        std::string name(xcb_get_atom_name_name(reply.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
        if (!isMetaTarget(name) &&
            std::find(targets.begin(), targets.end(), name) == targets.end()) {
            targets.push_back(std::move(name));
        }
    }
    if (read_->snapshot) {
        std::copy_if(targets.begin(), targets.end(), std::back_inserter(read_->queue),
                     [](const std::string& target) { return !leftOutOfSnapshot(target); });
    } else {
        for (const auto& group : wanted()) {
            for (const auto& choice : group) {
                if (std::find(targets.begin(), targets.end(), choice) != targets.end()) {
                    read_->queue.push_back(choice);
                    break;
                }
            }
        }
    }
    read_->phase = Phase::data;
    nextFormat();
}

void X11ClipboardReader::Session::gotFormat(std::string bytes) {
    const std::string& target = read_->current;
    read_->kept += bytes.size();
    if (read_->snapshot) {
        // Given back as the owner gave it: same name, same bytes.
        read_->result.entries.push_back({target, std::move(bytes)});
        nextFormat();
        return;
    }
    if (target == "STRING") {
        bytes = latin1ToUtf8(bytes);
    }
    read_->result.entries.push_back({mimeName(target), std::move(bytes)});
    nextFormat();
}

void X11ClipboardReader::Session::nextFormat() {
    if (read_->superseded && !read_->queue.empty() && read_->result.entries.empty()) {
        read_->result.dropped = "another copy replaced it before it was read";
    }
    if (read_->queue.empty() || read_->superseded || read_->kept >= owner_.limits_.maxChangeBytes) {
        if (read_->snapshot && !read_->superseded && !read_->queue.empty()) {
            for (const auto& target : read_->queue) {
                cut(target + " (past " + std::to_string(owner_.limits_.maxChangeBytes) +
                    " bytes in all)");
            }
        }
        finish();
        return;
    }
    const std::string next = read_->queue.front();
    read_->queue.erase(read_->queue.begin());
    read_->phase = Phase::data;
    request(next);
}

void X11ClipboardReader::Session::tooLarge() {
    const std::string target = read_->current;
    if (read_->snapshot) {
        cut(target + " (over " + std::to_string(formatLimit()) + " bytes)");
        nextFormat();
        return;
    }
    if (!isTextTarget(target)) {
        nextFormat();  // another format may still do
        return;
    }
    read_->result.entries.clear();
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
        if (read_->snapshot) {
            cut("the list of formats (not in time)");
        }
        finish();
        return;
    }
    if (read_->snapshot) {
        cut(read_->current + " (not in time)");
        if (changeOver) {
            for (const auto& target : read_->queue) {
                cut(target + " (not in time)");
            }
        }
    }
    if (changeOver) {
        finish();  // what arrived in time is kept
    } else {
        nextFormat();
    }
}

void X11ClipboardReader::Session::finish() {
    const bool again = read_->snapshot && read_->superseded && snapshotTries_ < kSnapshotTries;
    if (read_->snapshot && read_->superseded && !again) {
        cut("the clipboard kept changing while it was read");
    }
    Result result = std::move(read_->result);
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
