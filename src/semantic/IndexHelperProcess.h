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
    // Embeds images, given the bytes of their files; made on the first
    // "image" request and kept.
    class ImageEmbedder {
      public:
        virtual ~ImageEmbedder() = default;
        virtual std::vector<float> embedImage(std::string_view encodedImage) = 0;
    };
    using ImageEmbedderFactory = std::function<std::unique_ptr<ImageEmbedder>(
        const std::string& textModelPath, const std::string& visionEncoderPath)>;

    // Each request's file is read once, and the recogniser and the embedder
    // get its bytes, never its name. With a codec, the file is checked
    // (ImageFileCheck) as it is read; without one it only has to be a regular
    // file.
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
    // The bytes of the request's file, from one open and one read.
    std::string readImageFile(const std::string& path) const;

    std::string textModelPath_;
    std::string visionEncoderPath_;
    TextRecognizer& recognizer_;
    ImageEmbedderFactory makeEmbedder_;
    std::unique_ptr<ImageEmbedder> embedder_;
    std::optional<ImageFileCheck> fileCheck_;
};

}  // namespace quillark
