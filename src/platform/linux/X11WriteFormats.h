#pragma once

#include <string_view>
#include <vector>

#include "platform/Pasteboard.h"

namespace quillark {

// The formats this program offers on the clipboard, under the names X11
// programs look for: for a write of the core's items, and for a snapshot
// put back after a paste.
class X11WriteFormats {
  public:
    X11WriteFormats() = delete;

    // The core's entries as MIME formats, each once.
    static std::vector<PasteboardEntry> forItems(const std::vector<PasteboardItem>& items);

    // A snapshot's formats as they are offered again: each once, the meta
    // targets left out.
    static std::vector<PasteboardEntry> offered(const PasteboardSnapshot& snapshot);
    // What Qt is given to answer for `offered`.
    static std::vector<PasteboardEntry> forQt(std::vector<PasteboardEntry> offered);

    // X11 selection targets that describe the selection rather than hold it.
    static bool isMetaTarget(std::string_view mimeType);
};

}  // namespace quillark
