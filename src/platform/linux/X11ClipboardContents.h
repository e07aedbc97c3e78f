#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/linux/UriList.h"
#include "platform/linux/X11ClipboardReader.h"

namespace quillark {

// What the clipboard offered and what was read of it, seen through the
// core's type names: the formats in the owner's order (X11 and MIME names),
// and the bytes of those read, under their MIME names.
class X11ClipboardContents {
  public:
    X11ClipboardContents() = default;
    // What this program wrote.
    X11ClipboardContents(std::vector<std::string> targets, std::vector<PasteboardEntry> entries,
                         QString hostName);
    // What the reader read of another program's copy.
    X11ClipboardContents(X11ClipboardReader::Result read, QString hostName);

    const std::vector<PasteboardEntry>& entries() const { return entries_; }

    // A snapshot's formats, `read` under the owner's names, with each one
    // `offered` but not read taken from this copy's read where it is the
    // same copy (read at `ownerChange`); all in the owner's order.
    std::vector<PasteboardEntry> completed(std::vector<PasteboardEntry> read,
                                           std::vector<std::string> offered,
                                           std::uint64_t ownerChange) const;

    // As Pasteboard's functions of the same names.
    std::vector<std::string> types() const;
    std::optional<std::string> data(std::string_view type) const;
    std::optional<std::vector<std::string>> filePaths() const;

    // The absolute local path a `file:` URI names: no host, "localhost" or
    // `hostName` (this machine's name; all compared without case). Nothing
    // for another host's file, a relative path or a malformed URI.
    static std::optional<std::string> localFilePath(std::string_view uri, const QString& hostName);

  private:
    const std::string* raw(std::string_view mimeType) const;
    std::optional<UriList::CopiedFiles> copiedFiles() const;

    std::vector<std::string> targets_;
    std::vector<PasteboardEntry> entries_;
    // The target each entry was read as.
    std::vector<std::string> readAs_;
    // The reader's count of owners when this copy was read; none for a
    // write of ours.
    std::optional<std::uint64_t> ownerChange_;
    QString hostName_;
};

}  // namespace quillark
