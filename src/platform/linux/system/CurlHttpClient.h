#pragma once

#include "platform/HttpClient.h"

namespace quillark {

// HttpClient over libcurl. Each transfer runs one easy handle on the calling
// worker thread, driven through a one-handle multi stack so that a stop request
// can wake the wait at once instead of at libcurl's next internal tick.
// Only http and https are spoken, on the first request and on redirects.
class CurlHttpClient : public HttpClient {
  public:
    CurlHttpClient();
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void get(const HttpRequest& request, HttpReceiver& receiver, std::stop_token stop) override;
};

}  // namespace quillark
