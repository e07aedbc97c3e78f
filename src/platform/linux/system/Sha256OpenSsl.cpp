// Sha256 over OpenSSL's EVP interface.
#include <openssl/evp.h>

#include <stdexcept>

#include "platform/Sha256.h"

namespace quillark {

// Owns the EVP context, which is freed along with the Impl, also when the constructor throws after
// making it.
struct Sha256::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    if (impl_->ctx == nullptr || EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    // Empty input skips the EVP call, and the hash state stays unchanged.
    if (size > 0) {
        EVP_DigestUpdate(impl_->ctx, data, size);
    }
}

std::string Sha256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalising ends this context's hash; for SHA-256 the length is 32.
    EVP_DigestFinal_ex(impl_->ctx, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    // Each byte gives two lowercase hex digits, high nibble first: 0x3f becomes "3f", so 32 bytes
    // give 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

std::string Sha256::hexDigestOf(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.hexDigest();
}

}  // namespace quillark
