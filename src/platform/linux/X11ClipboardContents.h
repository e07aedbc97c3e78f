#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/linux/UriList.h"

namespace quillark {

// What the clipboard offered and what was read of it, seen through the
// core's type names: the formats in the owner's order (X11 and MIME names),
// and the bytes of those read, under their MIME names.
class X11ClipboardContents {
  public:
    X11ClipboardContents() = default;
    X11ClipboardContents(std::vector<std::string> targets, std::vector<PasteboardEntry> entries,
                         QString hostName)
        : targets_(std::move(targets)),
          entries_(std::move(entries)),
          hostName_(std::move(hostName)) {}

    const std::vector<PasteboardEntry>& entries() const { return entries_; }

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
    QString hostName_;
};

}  // namespace quillark
