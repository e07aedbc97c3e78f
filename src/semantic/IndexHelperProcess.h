#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ImageCodec.h"
#include "platform/Log.h"
#include "platform/TextRecognizer.h"
#include "semantic/ImageFileCheck.h"

namespace quillark {

// The index helper role of the executable: reads requests from standard input,
// one JSON line each, and answers each with one JSON line (see
// IndexHelperProtocol.h) until the input ends. Only replies reach the original
// standard output; whatever the process or its libraries print goes to
// standard error.
class IndexHelperProcess {
  public:
    // Embeds image files; made on the first "image" request and kept.
    class ImageEmbedder {
      public:
        virtual ~ImageEmbedder() = default;
        virtual std::vector<float> embedImage(const std::string& imagePath) = 0;
    };
    using ImageEmbedderFactory = std::function<std::unique_ptr<ImageEmbedder>(
        const std::string& textModelPath, const std::string& visionEncoderPath)>;

    // With a codec, every file is checked (ImageFileCheck) before the
    // recogniser or the embedder sees it.
    IndexHelperProcess(std::string textModelPath, std::string visionEncoderPath,
                       TextRecognizer& recognizer, ImageEmbedderFactory makeEmbedder,
                       const ImageCodec* codec = nullptr);

    // The reply to one request line (without its line feed), never throwing.
    std::string handle(std::string_view line);
    // Answers the lines of `inputFd` on `replyFd` until the end of the input.
    void serve(int inputFd, int replyFd);

    // The process's main routine in this role, given the arguments after
    // "--index-helper". Returns the exit status: 0 at the end of the input, 2
    // when not given exactly two paths.
    static int runHelper(const std::vector<std::string>& paths, TextRecognizer& recognizer,
                         ImageEmbedderFactory makeEmbedder, const ImageCodec* codec = nullptr);
    // The embedder of the application: the llama.cpp embedder over the text
    // model, embedding images through the vision encoder; the engine's own log
    // lines go to `log`.
    static ImageEmbedderFactory defaultImageEmbedderFactory(Log& log);

  private:
    std::string textModelPath_;
    std::string visionEncoderPath_;
    TextRecognizer& recognizer_;
    ImageEmbedderFactory makeEmbedder_;
    std::unique_ptr<ImageEmbedder> embedder_;
    std::optional<ImageFileCheck> fileCheck_;
};

}  // namespace quillark
