#pragma once

#include <sys/mount.h>

#include <filesystem>

namespace quillark::test {

// Mounts a folder over itself read-only, as a filesystem the system turned
// read-only or a user's read-only mount; unmounted at the end of the scope.
// Needs the right to mount (root with CAP_SYS_ADMIN): `mounted` says whether
// it could.
class ReadOnlyMount {
  public:
    explicit ReadOnlyMount(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return;
        }
        bound_ = true;
        mounted_ = ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0;
    }
    ~ReadOnlyMount() {
        if (bound_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool mounted() const { return mounted_; }
    // Mounts it writable again, as a user's "mount -o remount,rw" does.
    bool makeWritable() {
        return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
    }

  private:
    std::filesystem::path folder_;
    bool bound_ = false;
    bool mounted_ = false;
};

}  // namespace quillark::test
