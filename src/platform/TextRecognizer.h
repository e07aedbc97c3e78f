#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillark {

// The start of the message of every TextRecognitionUnavailable, so that the
// condition survives being carried as text (the index helper's error replies).
inline constexpr const char* kTextRecognitionUnavailable = "Text recognition is unavailable";

// Thrown when recognition cannot run at all (no engine, no language data), as
// opposed to a failure on one image. Callers must not treat it as "this image
// has no text". The message starts with kTextRecognitionUnavailable.
class TextRecognitionUnavailable : public std::runtime_error {
  public:
    explicit TextRecognitionUnavailable(const std::string& detail)
        : std::runtime_error(isUnavailableMessage(detail)
                                 ? detail
                                 : std::string(kTextRecognitionUnavailable) + ": " + detail) {}

    static bool isUnavailableMessage(const std::string& message) {
        return message.rfind(kTextRecognitionUnavailable, 0) == 0;
    }
};

// Reads the text in an image, given the bytes of its file (PNG, JPEG, ...):
// the best reading of each line, in reading order, joined by line feeds
// without a trailing one; empty when the image holds no text. Throws
// std::runtime_error when the image can't be decoded or recognised. Taking the
// bytes rather than a name lets the caller check the very bytes recognised.
class TextRecognizer {
  public:
    virtual ~TextRecognizer() = default;
    virtual std::string recognizeImage(std::string_view encodedImage) = 0;
};

}  // namespace quillark
