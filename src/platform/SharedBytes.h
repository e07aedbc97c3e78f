#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace quillark {

// Bytes that never change once made. Copies share one buffer, so that a large
// clipboard format goes from a snapshot to a restore and to every program
// that asks for it without being copied on the way.
//
// A large buffer is handed back to the system on a thread of its own: that
// takes about 10 ms per 90 MB here, and the last copy is often let go on the
// GUI thread (another program copies, and the clipboard put back after a
// paste is dropped).
class SharedBytes {
  public:
    // Buffers at least this large are freed off the thread that lets them go.
    static constexpr std::size_t freedAsideBytes = 4 * 1024 * 1024;

    SharedBytes() = default;
    SharedBytes(std::string bytes)  // NOLINT: stands in for the string it holds
        : bytes_(hold(std::move(bytes))) {}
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
    // Lets a buffer go on a thread of its own. Taking over from the default
    // deleter lets a buffer made the usual way be handed to it.
    struct FreedAside {
        FreedAside() = default;
        FreedAside(std::default_delete<const std::string>) {}  // NOLINT: takes over
        void operator()(const std::string* bytes) const {
            std::unique_ptr<const std::string> held(bytes);
            try {
                std::thread([held = std::move(held)] {}).detach();
            } catch (...) {
                // No thread to be had: the buffer went with the failed start.
            }
        }
    };

    static std::shared_ptr<const std::string> hold(std::string bytes) {
        if (bytes.size() < freedAsideBytes) {
            return std::make_shared<const std::string>(std::move(bytes));
        }
        std::unique_ptr<const std::string, FreedAside> held =
            std::make_unique<const std::string>(std::move(bytes));
        return held;
    }

    static const std::string& none() {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> bytes_;
};

}  // namespace quillark
