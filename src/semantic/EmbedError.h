#pragma once

#include <stdexcept>
#include <string>

namespace quillark {

// The one error of the semantic index: the embedding engine, the index helper
// client, the model downloader and the vision encoder trimming. Its message is
// the whole user-readable text, logged and shown unchanged.
class EmbedError : public std::runtime_error {
  public:
    explicit EmbedError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

}  // namespace quillark
