#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Pasteboard.h"

namespace quillark {

// A text in X11's STRING form (Latin-1) and the same text in UTF-8, made
// where the conversion costs the GUI thread nothing.
struct Latin1Text {
    SharedBytes latin1;
    SharedBytes utf8;
};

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
    // What Qt is given to answer for `offered`. Qt takes its text in UTF-8:
    // an owner's STRING-only text is given in the form `known` holds where
    // it is that very text; otherwise converted here up to
    // maxConvertedBytes, past which Qt is given no text (the other programs
    // are answered from `offered` alone).
    static std::vector<PasteboardEntry> forQt(std::vector<PasteboardEntry> offered,
                                              const Latin1Text* known = nullptr);
    static constexpr std::size_t maxConvertedBytes = 1'000'000;
    // The text forQt converts for `offered`, converted: for a thread other
    // than the GUI thread.
    static std::optional<Latin1Text> latin1TextOf(const std::vector<PasteboardEntry>& offered);

    // X11 selection targets that describe the selection rather than hold it.
    static bool isMetaTarget(std::string_view mimeType);
};

}  // namespace quillark
