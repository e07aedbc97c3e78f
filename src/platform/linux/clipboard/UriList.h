#pragma once

#include <functional>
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

    // Told each URI in turn; returns false to stop there.
    using Visitor = std::function<bool(std::string_view uri)>;

    UriList() = delete;

    // The URIs of a uri-list in order, comment and blank lines left out.
    static std::vector<std::string> parse(std::string_view list);
    // The same one at a time, without copying any.
    static void forEach(std::string_view list, const Visitor& visit);
    // Each URI followed by CRLF.
    static std::string format(const std::vector<std::string>& uris);

    // Nothing unless the first line names the operation.
    static std::optional<CopiedFiles> parseCopiedFiles(std::string_view list);
    // The URIs of such a list one at a time; returns whether it is a cut,
    // or nothing (and tells none) unless the first line names the operation.
    static std::optional<bool> forEachCopiedFile(std::string_view list, const Visitor& visit);
    // A copy (never a cut) of `uris`.
    static std::string formatCopiedFiles(const std::vector<std::string>& uris);

  private:
    // Each line, trimmed, until `visit` returns false.
    static void forEachLine(std::string_view list, const Visitor& visit);
};

}  // namespace quillark
