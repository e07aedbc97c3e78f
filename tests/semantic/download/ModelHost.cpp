/*
 * Serves named model files and their Git LFS pointer texts from a loopback server, so download
 * tests can act as a host at one revision. add() stores the bytes together with a matching
 * pointer; setPointer, setContent and setContentHook then change one side so the two can disagree.
 * reply() routes each request under the same mutex the setters take, and file() hands out a
 * ModelFile without a digest that points at both addresses.
 */
#include "semantic/download/ModelHost.h"

#include "platform/Sha256.h"

namespace quillark::test {

namespace {

constexpr const char* kResolve = "/resolve/rev/";
constexpr const char* kRaw = "/raw/rev/";

}  // namespace

// Three newline-ended lines: the spec line, "oid sha256:" followed by the digest, and "size"
// followed by the byte count.
std::string lfsPointerText(const std::string& oid, std::size_t size) {
    return "version https://git-lfs.github.com/spec/v1\noid sha256:" + oid + "\nsize " +
           std::to_string(size) + "\n";
}

std::string lfsPointerOf(const std::string& content) {
    return lfsPointerText(Sha256::hexDigestOf(content), content.size());
}

ModelHost::ModelHost() : server_([this](const ReceivedRequest& r) { return reply(r); }) {}

void ModelHost::add(const std::string& name, const std::string& content) {
    std::lock_guard lock(mutex_);
    contents_[name] = content;
    pointers_[name] = lfsPointerOf(content);
}

void ModelHost::setPointer(const std::string& name, std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    pointers_[name] = std::move(text);
}

void ModelHost::setContent(const std::string& name, const std::string& content) {
    std::lock_guard lock(mutex_);
    contents_[name] = content;
}

void ModelHost::setContentHook(std::function<void(ServerReply&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

// A name that was never added gets size 0 unless byteSize is given.
ModelFile ModelHost::file(const std::string& name, std::optional<std::int64_t> byteSize) const {
    std::lock_guard lock(mutex_);
    const auto found = contents_.find(name);
    const std::int64_t size = byteSize ? *byteSize
                              : found == contents_.end()
                                  ? 0
                                  : static_cast<std::int64_t>(found->second.size());
    return ModelFile{name, server_.url(kResolve + name), size, "", server_.url(kRaw + name)};
}

// Counts only requests for the resolve path, so pointer fetches are left out.
std::size_t ModelHost::contentRequests(const std::string& name) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) {
        count += request.target == kResolve + name ? 1 : 0;
    }
    return count;
}

ServerReply ModelHost::reply(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string& target = request.target;
    for (const auto& [name, content] : contents_) {
        if (target == kResolve + name) {
            ServerReply reply = serveContent(content, request);
            // The hook changes only content replies, and only after the range has been applied.
            if (hook_) {
                hook_(reply);
            }
            return reply;
        }
        // A pointer set to nullopt falls through, so that name's pointer request gets 404 like an
        // unknown path.
        if (target == kRaw + name && pointers_[name]) {
            ServerReply reply;
            reply.body = *pointers_[name];
            return reply;
        }
    }
    ServerReply missing;
    missing.status = 404;
    missing.body = "Entry not found";
    return missing;
}

}  // namespace quillark::test
