#include "app/ExitHook.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdlib>

namespace quillark {
namespace {

// The one process-wide slot that exit() and Qt's message handler can reach:
// neither takes a context.
struct Slot {
    std::atomic<std::function<void()>*> run{nullptr};
    std::atomic<std::function<bool()>*> broken{nullptr};
    QtMessageHandler previous = nullptr;
};

Slot& current() {
    static Slot slot;
    return slot;
}

void runCurrent() {
    if (std::function<void()>* run = current().run.exchange(nullptr)) {
        (*run)();
    }
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only the GUI thread may end the application's work: another thread's
    // warning could come from the very work the function waits for.
    const bool guiThread =
        qApp != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
    std::function<bool()>* broken = current().broken.load();
    if (guiThread && broken != nullptr && (*broken)()) {
        runCurrent();
    }
    if (current().previous != nullptr) {
        current().previous(type, context, message);
    }
}

}  // namespace

ExitHook::ExitHook(std::function<void()> run, std::function<bool()> broken)
    : run_(std::move(run)), broken_(std::move(broken)) {
    static const bool registered = std::atexit(runCurrent) == 0;
    (void)registered;
    current().broken.store(&broken_);
    current().run.store(&run_);
    current().previous = qInstallMessageHandler(onQtMessage);
}

ExitHook::~ExitHook() {
    qInstallMessageHandler(current().previous);
    std::function<void()>* mine = &run_;
    current().run.compare_exchange_strong(mine, nullptr);
    std::function<bool()>* myCheck = &broken_;
    current().broken.compare_exchange_strong(myCheck, nullptr);
}

}  // namespace quillark
