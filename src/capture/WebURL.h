#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillark {

// A web address parsed from text by the generic URL syntax (scheme, "//",
// authority, path, query, fragment). Parsing is lenient the way a browser's
// address bar is: bytes outside the URL grammar are percent-encoded rather
// than refused, and nothing else is rewritten.
class WebURL {
  public:
    // Nothing when the text is not a URL with a scheme and an authority.
    static std::optional<WebURL> parse(std::string_view text);

    const std::string& absoluteString() const { return absolute_; }
    const std::string& scheme() const { return scheme_; }
    // Percent-encoded; may be empty ("http:///x").
    const std::string& host() const { return host_; }

  private:
    std::string absolute_;
    std::string scheme_;
    std::string host_;
};

}  // namespace quillark
