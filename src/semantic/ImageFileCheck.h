#pragma once

#include <string>

#include "platform/ImageCodec.h"

namespace quillark {

// Looks at a file named in an index helper request before any decoder does.
// A decoder handed a FIFO or a terminal waits forever, one handed a few
// header bytes claiming a huge picture allocates its pixels before reading a
// single one, and one handed a file of gigabytes reads all of it: only a
// regular file no larger than a capture ever stores whose header names an
// image within ImageCodec::maxPixels gets through.
class ImageFileCheck {
  public:
    // How much of the file's start is read for the header.
    static constexpr std::size_t headerBytes = 1024 * 1024;

    explicit ImageFileCheck(const ImageCodec& codec) : codec_(codec) {}

    // Throws EmbedError ("Not a regular file", "The image file is too
    // large ...", "Can't read the image", "Not an image", "The image is too
    // large ...") when the file may not be decoded.
    void check(const std::string& path) const;

  private:
    const ImageCodec& codec_;
};

}  // namespace quillark
