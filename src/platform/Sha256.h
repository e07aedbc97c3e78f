#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillark {

// Incremental SHA-256. `hexDigest` ends the computation and gives the 64
// lowercase hexadecimal characters; the object cannot be fed afterwards.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    std::string hexDigest();

    static std::string hexDigestOf(std::string_view bytes);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillark
