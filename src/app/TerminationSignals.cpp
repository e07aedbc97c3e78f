/*
 * Turns SIGTERM, SIGINT and SIGHUP into one call on the Qt event loop through a self-pipe. The
 * constructor makes a non-blocking pipe, watches its read end with a QSocketNotifier and publishes
 * the write end to the handler through a process-wide atomic. The handler writes one byte per
 * signal. readSignal drains the pipe and calls quit with the last signal read, at most once. The
 * destructor first ignores the signals, then withdraws the write end, and only then closes the
 * pipe.
 */
#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace quillark {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler takes no context: the pipe's write end is the one
// process-wide value it reads.
std::atomic<int>& writeEndForHandler() {
    static std::atomic<int> fd{-1};
    return fd;
}

extern "C" void onTerminationSignal(int signal) {
    // write may change errno, and the interrupted code could be reading it.
    const int saved = errno;
    const int fd = writeEndForHandler().load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a request to quit.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void setHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> quit) : quit_(std::move(quit)) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without a pipe no notifier exists and no handler is installed, so the destructor does
        // nothing.
        return;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readSignal(); });
    writeEndForHandler().store(writeEnd_);
    setHandlers(onTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) {
        return;
    }
    setHandlers(SIG_IGN);
    writeEndForHandler().store(-1);
    notifier_.reset();
    ::close(readEnd_);
    ::close(writeEnd_);
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    int last = 0;
    while (::read(readEnd_, &byte, 1) == 1) {
        last = byte;
    }
    if (last == 0 || quitting_) {
        return;
    }
    quitting_ = true;
    quit_(last);
}

}  // namespace quillark
