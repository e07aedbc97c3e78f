// The clipboard reader's retries while no X server takes its connection: a
// server of the test's own on a local TCP port accepts each try and hangs up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/Eventually.h"
#include "platform/linux/clipboard/X11ClipboardReader.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::eventually;

// Listens on the port of the first free display number from 100 and counts
// the connections it hangs up on.
class RefusingServer {
  public:
    RefusingServer() {
        for (int display = 100; display < 400 && fd_ < 0; ++display) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 64) == 0) {
                fd_ = fd;
                display_ = "127.0.0.1:" + std::to_string(display);
            } else {
                ::close(fd);
            }
        }
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~RefusingServer() {
        thread_.request_stop();
        thread_.join();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RefusingServer(const RefusingServer&) = delete;
    RefusingServer& operator=(const RefusingServer&) = delete;

    const std::string& display() const { return display_; }
    int tries() const { return tries_.load(); }

  private:
    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested() && fd_ >= 0) {
            pollfd listening{fd_, POLLIN, 0};
            if (::poll(&listening, 1, 10) > 0) {
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    ::close(client);
                    ++tries_;
                }
            }
        }
    }

    int fd_ = -1;
    std::string display_;
    std::atomic<int> tries_{0};
    std::jthread thread_;
};

// Points DISPLAY elsewhere for as long as it lives.
class DisplayFor {
  public:
    explicit DisplayFor(const std::string& display) {
        if (const char* before = std::getenv("DISPLAY")) {
            before_ = before;
        }
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayFor() {
        if (before_) {
            ::setenv("DISPLAY", before_->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    DisplayFor(const DisplayFor&) = delete;
    DisplayFor& operator=(const DisplayFor&) = delete;

  private:
    std::optional<std::string> before_;
};

// A snapshot asked for while the reader waits to try again is answered
// without the server, and the wait that follows is a wait still: the
// reader's thread does not go on trying without pause.
TEST(X11ClipboardReaderRetryTest, ASnapshotAskedForBetweenTriesLeavesTheTriesSpacedOut) {
    RefusingServer server;
    ASSERT_FALSE(server.display().empty());
    std::atomic<int> answered{0};
    std::optional<X11ClipboardReader> reader;
    {
        const DisplayFor display(server.display());
        reader.emplace([&](const X11ClipboardReader::Result&) { ++answered; },
                       [](const std::string&) {}, X11ClipboardReader::Limits{},
                       X11ClipboardReader::OwnClient{});
        ASSERT_TRUE(eventually([&] { return server.tries() >= 1; }));
        reader->readEverything();
        ASSERT_TRUE(eventually([&] { return answered.load() >= 1; }));
        // The tries back off from a quarter second: a handful in a second
        // and a half, where a reader that never rests makes thousands.
        EXPECT_FALSE(eventually([&] { return server.tries() >= 30; }, 1500ms))
            << server.tries() << " tries";
        reader.reset();
    }
}

}  // namespace
}  // namespace quillark
