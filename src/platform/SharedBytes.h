#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace quillark {

// Bytes that never change once made. Copies share one buffer, so that a large
// clipboard format goes from a snapshot to a restore and to every program
// that asks for it without being copied on the way.
class SharedBytes {
  public:
    SharedBytes() = default;
    SharedBytes(std::string bytes)  // NOLINT: stands in for the string it holds
        : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
    SharedBytes(const char* bytes) : SharedBytes(std::string(bytes)) {}  // NOLINT

    const std::string& str() const { return bytes_ ? *bytes_ : none(); }
    operator const std::string&() const { return str(); }  // NOLINT
    const char* data() const { return str().data(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    // Whether both hold the very same buffer (not merely equal bytes).
    bool shares(const SharedBytes& other) const { return bytes_ == other.bytes_; }

    bool operator==(const SharedBytes& other) const {
        return shares(other) || str() == other.str();
    }

  private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> bytes_;
};

}  // namespace quillark
