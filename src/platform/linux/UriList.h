#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// The two ways X11 programs put lists of files on the clipboard: the
// standard `text/uri-list` (RFC 2483) and GNOME's `x-special/gnome-copied-files`,
// which file managers of the GNOME family read instead ("copy" or "cut" on
// the first line, then one URI a line).
//
// Reading is lenient, as peers are: CRLF or a lone LF ends a line, and NUL
// bytes that some programs put after the list or after a line are no part of it.
class UriList {
  public:
    struct CopiedFiles {
        bool cut = false;
        std::vector<std::string> uris;
    };

    UriList() = delete;

    // The URIs of a uri-list in order, comment and blank lines left out.
    static std::vector<std::string> parse(std::string_view list);
    // Each URI followed by CRLF.
    static std::string format(const std::vector<std::string>& uris);

    // Nothing unless the first line names the operation.
    static std::optional<CopiedFiles> parseCopiedFiles(std::string_view list);
    // A copy (never a cut) of `uris`.
    static std::string formatCopiedFiles(const std::vector<std::string>& uris);

  private:
    static std::vector<std::string_view> lines(std::string_view list);
};

}  // namespace quillark
