#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "capture/CapturedContent.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardContents.h"
#include "store/ImageStore.h"

namespace quillark {

// Decides what one pasteboard change is: files, a link, rich text, plain
// text, an image, or nothing worth keeping. Reads only; never throws. A change
// that yields nothing is named in the log with the reason. Its work grows with
// the copy (the content hash among it): it runs off the GUI thread, on
// contents that stay as they were read.
class ClipExtractor {
  public:
    static constexpr std::size_t maxTextBytes = 5'000'000;
    static constexpr std::size_t maxImageBytes = ImageStore::maxSourceBytes;

    ClipExtractor() = delete;

    static std::optional<CapturedContent> extract(const PasteboardContents& contents,
                                                  const Logger& log);
    // The absolute string of the web link `text` stands for (http or https,
    // with a host, no inner whitespace), or nothing.
    static std::optional<std::string> detectURL(std::string_view text);
};

}  // namespace quillark
