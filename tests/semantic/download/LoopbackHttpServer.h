#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillark::test {

struct ReceivedRequest {
    std::string method;
    std::string target;
    // Header names in lower case.
    std::map<std::string, std::string> headers;

    std::optional<std::string> header(const std::string& lowerCaseName) const;
};

// What the server does with one request.
struct ServerReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sends only this many body bytes (the headers still promise all of them),
    // then closes the connection.
    std::optional<std::size_t> dropAfter;
    // Sends this many body bytes, then keeps the connection open and silent
    // until `releaseStalls` or the server's end.
    std::optional<std::size_t> stallAfter;
    // Ignores `body` and streams bytes (chunked) until the client goes away.
    bool endless = false;
};

// The answer of a file server holding `content`: 206 with the rest of the file
// for "Range: bytes=N-" (416 past its end), or 200 with all of it when there is
// no range or `honourRange` is false.
ServerReply serveContent(const std::string& content, const ReceivedRequest& request,
                         bool honourRange = true);

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, one thread per
// connection, one request per connection. The handler decides each reply.
class LoopbackHttpServer {
  public:
    using Handler = std::function<ServerReply(const ReceivedRequest&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string url(std::string_view path) const;
    std::vector<ReceivedRequest> requests() const;

    // Waits until `count` replies have sent their bytes and stalled.
    bool waitForStalls(std::size_t count, std::chrono::milliseconds timeout);
    void releaseStalls();

  private:
    void acceptLoop();
    void serve(int client);
    bool sendAll(int client, std::string_view bytes) const;
    void sendReply(int client, const ServerReply& reply);
    void stall();

    Handler handler_;
    int listener_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ReceivedRequest> requests_;
    std::size_t stalled_ = 0;
    bool released_ = false;
    bool stopping_ = false;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace quillark::test
