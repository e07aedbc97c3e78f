// ocr/: text recognition. Tesseract, and the line finding that cuts a screenshot into the
// lines it reads best; no X and no Qt.

#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/TextRecognizer.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quillark {

// Text recognition with Tesseract's LSTM engine and its English data. The engine
// is created on the first request and kept; when it can't be created (no
// language data), every request throws TextRecognitionUnavailable and the next
// one tries again.
class TesseractTextRecognizer final : public TextRecognizer {
  public:
    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer&) = delete;
    TesseractTextRecognizer& operator=(const TesseractTextRecognizer&) = delete;

    std::string recognizeImage(std::string_view encodedImage) override;

  private:
    tesseract::TessBaseAPI& engine();

    std::mutex mutex_;
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

}  // namespace quillark
