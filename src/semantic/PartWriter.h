#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stop_token>

#include "platform/HttpClient.h"
#include "semantic/FileDescriptor.h"

namespace quillark {

// Appends the body of one download transfer to the ".part" file and reports
// progress in whole percents. Lives for one transfer.
class PartWriter : public HttpReceiver {
  public:
    using Progress = std::function<void(double)>;

    // `handle` is open for writing and positioned at `offset`, the bytes the
    // ".part" file already holds; `total` is the complete file's size.
    PartWriter(FileDescriptor& handle, std::uint64_t offset, std::int64_t total,
               const Progress& progress)
        : handle_(handle), offset_(offset), total_(total), progress_(progress) {}

    // Runs the transfer and returns the number of bytes received in all (those
    // from before included). A failure recorded while receiving wins over the
    // client's own error.
    std::uint64_t run(HttpClient& session, const HttpRequest& request, std::stop_token stop);

    bool receiveResponse(int status) override;
    bool receiveData(const char* data, std::size_t size) override;

  private:
    FileDescriptor& handle_;
    std::uint64_t offset_;
    std::int64_t total_;
    const Progress& progress_;
    std::int64_t lastPercent_ = -1;
    std::exception_ptr failure_;
};

}  // namespace quillark
