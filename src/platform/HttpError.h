#pragma once

#include <stdexcept>
#include <string>

namespace quillark {

// A transfer that ended without its answer: the connection failed, it sat idle
// past its timeout, or its caller cancelled it.
class HttpError : public std::runtime_error {
  public:
    enum class Kind { failed, timedOut, cancelled };

    HttpError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace quillark
