#pragma once

#include <string>

#include "platform/TextRecognizer.h"

namespace quillark {

// Whatever recognises the text in stored pictures for the OCR backfill; in the
// application, the index helper client.
class OcrClient {
  public:
    virtual ~OcrClient() = default;

    // The recognised text of the image file, possibly empty. Throws
    // TextRecognitionUnavailable when recognition can't run at all (the helper
    // can't be started, the engine has no language data): nothing should be
    // concluded about the image then. Any other exception is a failure for this
    // image alone.
    virtual std::string recognizeText(const std::string& imagePath) = 0;
};

}  // namespace quillark
