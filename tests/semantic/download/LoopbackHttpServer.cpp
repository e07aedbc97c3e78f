#include "semantic/download/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace quillark::test {

namespace {

// Characters go through unsigned char because std::tolower needs non-negative values for bytes
// above 127.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Trailing carriage returns are trimmed too, because getline on CRLF lines leaves the \r
    // behind.
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Only the statuses the tests send have reason phrases; any other status gets a generic one.
std::string reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Takes the head without its blank line. Method and target are the first two words of the first
// line, and each later line with a colon becomes a header with a lower-cased, trimmed name and a
// trimmed value; a repeated name keeps its last value.
ReceivedRequest parseRequest(const std::string& head) {
    ReceivedRequest request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    first >> request.method >> request.target;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            request.headers[lowerCase(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        }
    }
    return request;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(const std::string& lowerCaseName) const {
    const auto found = headers.find(lowerCaseName);
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

ServerReply serveContent(const std::string& content, const ReceivedRequest& request,
                         bool honourRange) {
    ServerReply reply;
    const auto range = request.header("range");
    // rfind from position 0 is a prefix test; a missing, disabled or non-byte range gets the whole
    // content with 200.
    if (!honourRange || !range || range->rfind("bytes=", 0) != 0) {
        reply.body = content;
        return reply;
    }
    const std::size_t from = std::stoull(range->substr(6));
    if (from >= content.size()) {
        reply.status = 416;
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(content.size()));
        return reply;
    }
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                    std::to_string(content.size() - 1) + "/" +
                                                    std::to_string(content.size()));
    reply.body = content.substr(from);
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || wakeFd_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the loopback server could not start");
    }
    port_ = ntohs(address.sin_port);
    // The acceptor starts last, after port_ is known, so url() is usable once construction
    // returns.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const std::uint64_t one = 1;
    // The eventfd write wakes the acceptor's poll; nothing reads it, so it stays ready.
    [[maybe_unused]] auto ignored = ::write(wakeFd_, &one, sizeof one);
    // The acceptor is joined first, so no connection thread is added while the list is walked.
    acceptor_.join();
    for (auto& connection : connections_) {
        connection.join();
    }
    ::close(listener_);
    ::close(wakeFd_);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::waitForStalls(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Counts every stall since the server started and is never reset; false means the timeout
    // passed first.
    return changed_.wait_for(lock, timeout, [&] { return stalled_ >= count; });
}

void LoopbackHttpServer::releaseStalls() {
    {
        std::lock_guard lock(mutex_);
        // The flag stays set, so any stall after this returns at once.
        released_ = true;
    }
    changed_.notify_all();
}

void LoopbackHttpServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // The connection threads are joined when the server ends.
                std::lock_guard lock(mutex_);
                connections_.emplace_back([this, client] {
                    serve(client);
                    ::close(client);
                });
            }
        }
    }
}

void LoopbackHttpServer::serve(int client) {
    // Short send timeouts let a blocked send notice the server's end.
    timeval wait{0, 100'000};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string head;
    char buffer[4096];
    // The receive timeout likewise wakes recv every 100 ms, so a client that never finishes its
    // head cannot hold the thread past the server's end; a peer that closes first leaves no
    // recorded request.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got == 0) {
            return;
        }
        if (got < 0) {
            std::lock_guard lock(mutex_);
            if (stopping_ || (errno != EAGAIN && errno != EINTR)) {
                return;
            }
            continue;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const ReceivedRequest request = parseRequest(head.substr(0, head.find("\r\n\r\n")));
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so requests() shows it even while its reply stalls.
        requests_.push_back(request);
    }
    sendReply(client, handler_(request));
}

bool LoopbackHttpServer::sendAll(int client, std::string_view bytes) const {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a vanished peer an EPIPE error instead of SIGPIPE; an EAGAIN from the
        // send timeout is retried only while the server is not stopping.
        const ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                return false;
            }
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return false;
            }
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void LoopbackHttpServer::sendReply(int client, const ServerReply& reply) {
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += reply.endless ? "Transfer-Encoding: chunked\r\n"
                          : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!sendAll(client, head)) {
        return;
    }
    if (reply.endless) {
        const std::string chunk(64 * 1024, 'x');
        std::ostringstream size;
        // 64 KiB is 0x10000, so each frame is 10000, CRLF, 65536 bytes of x, CRLF; frames repeat
        // until a send fails or the server stops, and no final zero-size chunk is sent.
        size << std::hex << chunk.size() << "\r\n";
        const std::string framed = size.str() + chunk + "\r\n";
        while (sendAll(client, framed)) {
        }
        return;
    }
    std::string_view body = reply.body;
    // The first send stops at the smallest of the body size, dropAfter and stallAfter. A
    // 200000-byte body with dropAfter 80000 sends 80000 bytes, then the thread closes the socket
    // although Content-Length promised 200000. When both are set, the stall is checked first.
    const std::size_t limit = std::min({body.size(), reply.dropAfter.value_or(body.size()),
                                        reply.stallAfter.value_or(body.size())});
    if (!sendAll(client, body.substr(0, limit))) {
        return;
    }
    if (reply.stallAfter) {
        stall();
        return;
    }
    if (!reply.dropAfter) {
        sendAll(client, body.substr(limit));
    }
}

void LoopbackHttpServer::stall() {
    std::unique_lock lock(mutex_);
    // The count and the notify let waitForStalls see this reply; waiting on changed_ frees the
    // mutex until a release or the server's end, after which the caller closes the connection.
    ++stalled_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ || stopping_; });
}

}  // namespace quillark::test
