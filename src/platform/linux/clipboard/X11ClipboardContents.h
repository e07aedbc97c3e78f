#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/linux/clipboard/X11ClipboardReader.h"
#include "platform/linux/clipboard/X11WriteFormats.h"

namespace quillark {

// What the clipboard offered and what was read of it: the formats in the
// owner's order (X11 and MIME names), the bytes of those read under their
// MIME names, and the same seen through the core's type names. File lists
// are parsed (and bounded) once, when it is made: made on the reader's
// thread, a large list never costs the GUI thread anything. Never changes
// once made.
class X11ClipboardContents {
  public:
    X11ClipboardContents();
    // What this program wrote.
    X11ClipboardContents(std::vector<std::string> targets, std::vector<PasteboardEntry> entries,
                         const QString& hostName);
    // What the reader read of another program's copy; takes the formats and
    // bytes out of `read`.
    X11ClipboardContents(X11ClipboardReader::Result& read, const QString& hostName);

    const std::vector<PasteboardEntry>& entries() const { return entries_; }
    // Under the core's type names.
    const std::shared_ptr<const PasteboardContents>& view() const { return view_; }

    // The same with each format over `maxBytes` left out (and the file
    // paths), the types as they were.
    X11ClipboardContents withoutLarge(std::size_t maxBytes) const;

    // A snapshot's formats, `read` under the owner's names, with each one
    // `offered` but not read taken from this copy's read where it is the
    // same copy (read at `ownerChange`); all in the owner's order.
    std::vector<PasteboardEntry> completed(std::vector<PasteboardEntry> read,
                                           std::vector<std::string> offered,
                                           std::uint64_t ownerChange) const;

    // A text read as STRING, as the owner sent it and in UTF-8; nothing
    // when the text was not read so (or was let go as large).
    std::optional<Latin1Text> latin1Text() const;

    // The absolute local path a `file:` URI names: no host, "localhost" or
    // `hostName` (this machine's name; all compared without case). Nothing
    // for another host's file, a relative path or a malformed URI.
    static std::optional<std::string> localFilePath(std::string_view uri, const QString& hostName);

  private:
    std::vector<std::string> targets_;
    std::vector<PasteboardEntry> entries_;
    // The target each entry was read as.
    std::vector<std::string> readAs_;
    // A text read as STRING, as it was sent (its entry holds it in UTF-8).
    SharedBytes latin1_;
    // The reader's count of owners when this copy was read; none for a
    // write of ours.
    std::optional<std::uint64_t> ownerChange_;
    std::shared_ptr<const PasteboardContents> view_;
};

}  // namespace quillark
