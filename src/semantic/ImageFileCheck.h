#pragma once

#include <string>

#include "platform/ImageCodec.h"

namespace quillark {

// Looks at a file named in an index helper request before any decoder does.
// A decoder handed a FIFO or a terminal waits forever, one handed a few
// header bytes claiming a huge picture allocates its pixels before reading a
// single one, and one handed a file of gigabytes reads all of it: only a
// regular file no larger than a capture ever stores whose header names an
// image within ImageCodec::maxPixels gets through. The bytes checked are the
// bytes handed on: a file swapped for a FIFO or another picture after the
// check is never opened by name again.
class ImageFileCheck {
  public:
    explicit ImageFileCheck(const ImageCodec& codec) : codec_(codec) {}

    // The whole file, read from the descriptor that was checked. Throws
    // EmbedError ("Not a regular file", "The image file is too large ...",
    // "Can't read the image", "Not an image", "The image is too large ...")
    // when the file may not be decoded.
    std::string read(const std::string& path) const;

  private:
    const ImageCodec& codec_;
};

}  // namespace quillark
