#include "support/DiskSyncGate.h"

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillark::test {
namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    int waiting = 0;
    std::chrono::milliseconds delay{0};
};

Gate& gate() {
    static Gate g;
    return g;
}

void pass() {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    ++g.waiting;
    const auto delay = g.delay;
    if (delay.count() > 0) {
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    g.opened.wait(lock, [&g] { return !g.held; });
    --g.waiting;
}

using SyncFunction = int (*)(int);

int forward(const char* name, int fd) {
    auto real = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, name));
    return real != nullptr ? real(fd) : 0;
}

}  // namespace

void DiskSyncGate::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(gate().mutex);
    gate().delay = delay;
}

void DiskSyncGate::hold() {
    std::lock_guard lock(gate().mutex);
    gate().held = true;
}

void DiskSyncGate::release() {
    {
        std::lock_guard lock(gate().mutex);
        gate().held = false;
    }
    gate().opened.notify_all();
}

int DiskSyncGate::waiting() {
    std::lock_guard lock(gate().mutex);
    return gate().waiting;
}

}  // namespace quillark::test

extern "C" int fsync(int fd) {
    quillark::test::pass();
    return quillark::test::forward("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    quillark::test::pass();
    return quillark::test::forward("fdatasync", fd);
}
