#pragma once

#include <stdexcept>
#include <string>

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

// Reads the text in an image file: the best reading of each line, in reading
// order, joined by line feeds without a trailing one; empty when the image holds
// no text. Throws std::runtime_error when the image can't be read or recognised.
class TextRecognizer {
  public:
    virtual ~TextRecognizer() = default;
    virtual std::string recognizeText(const std::string& imagePath) = 0;
};

}  // namespace quillark
