#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/HttpError.h"

namespace quillark {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // The transfer fails when nothing arrives for this long (connecting included).
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
};

// Takes the answer of one transfer as it arrives. Returning false from either
// call ends the transfer at once; that is not an error of the client.
class HttpReceiver {
  public:
    virtual ~HttpReceiver() = default;
    // The status of the final answer (after redirects), before any of its body.
    virtual bool receiveResponse(int status) = 0;
    virtual bool receiveData(const char* data, std::size_t size) = 0;
};

// HTTP GET with redirects followed, arbitrary request headers (ranges), an idle
// timeout and cancellation. `get` blocks the calling thread until the transfer
// ends, so it is called from a worker thread, never the main one.
class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // Returns when the whole body has arrived or the receiver ended the
    // transfer. Throws HttpError when the connection fails, the transfer times
    // out, or `stop` is requested (which ends it promptly).
    virtual void get(const HttpRequest& request, HttpReceiver& receiver, std::stop_token stop) = 0;
};

}  // namespace quillark
