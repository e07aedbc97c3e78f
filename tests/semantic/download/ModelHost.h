#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "semantic/ModelFile.h"
#include "semantic/download/LoopbackHttpServer.h"

namespace quillark::test {

// The Git LFS pointer text of `content`.
std::string lfsPointerOf(const std::string& content);
std::string lfsPointerText(const std::string& oid, std::size_t size);

// A loopback stand-in for the model host at one revision: each file's bytes
// under "/resolve/rev/<name>" (ranges honoured) and its Git LFS pointer under
// "/raw/rev/<name>". Either can be replaced to play a host that misbehaves.
class ModelHost {
  public:
    ModelHost();

    void add(const std::string& name, const std::string& content);
    // Serves `text` as the pointer of `name`; no text: answers 404.
    void setPointer(const std::string& name, std::optional<std::string> text);
    // Serves other bytes than the pointer describes.
    void setContent(const std::string& name, const std::string& content);

    // Lets a test change the answers with a file's bytes (drop or stall them).
    void setContentHook(std::function<void(ServerReply&)> hook);
    LoopbackHttpServer& server() { return server_; }

    // The file as a build without digests knows it: no SHA-256, this host's
    // addresses, `byteSize` of the bytes added (or the one given).
    ModelFile file(const std::string& name, std::optional<std::int64_t> byteSize = {}) const;

    std::vector<ReceivedRequest> requests() const { return server_.requests(); }
    // Requests for the file's bytes only (pointers left out).
    std::size_t contentRequests(const std::string& name) const;

  private:
    ServerReply reply(const ReceivedRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> contents_;
    std::map<std::string, std::optional<std::string>> pointers_;
    std::function<void(ServerReply&)> hook_;
    LoopbackHttpServer server_;
};

}  // namespace quillark::test
