#pragma once

#include <string_view>
#include <vector>

#include "platform/Pasteboard.h"

namespace quillark {

// The forms X11 programs ask a clipboard of ours for. Qt keeps MIME formats;
// terminals, xclip and older programs ask for X11's own text targets instead.
class X11ClipboardForms {
  public:
    // The first entry of `type`; null when there is none.
    static const PasteboardEntry* find(const std::vector<PasteboardEntry>& entries,
                                       std::string_view type);

    // `entries` and, where they hold text ("text/plain;charset=utf-8", else
    // "text/plain", both UTF-8) and lack them, X11's text targets:
    // UTF8_STRING, STRING (Latin-1, '?' for what it cannot hold) and TEXT
    // (UTF-8, typed UTF8_STRING, as a target whose type the owner picks).
    static std::vector<PasteboardEntry> withTextTargets(std::vector<PasteboardEntry> entries);

    // `entries` and, where they hold a URI list and no Mozilla link, the link
    // Firefox and Qt read: the first URI and a line feed, in UTF-16.
    static std::vector<PasteboardEntry> withLinkForm(std::vector<PasteboardEntry> entries);
};

}  // namespace quillark
