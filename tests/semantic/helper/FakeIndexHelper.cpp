// A stand-in for the index helper role, for the client's tests. With the text
// model path "rogue" it misbehaves on request, as a broken helper might; with
// any other arguments it runs the real request loop over a recogniser and an
// embedder that print to standard output, as chatty libraries do.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <thread>

#include "semantic/EmbedError.h"
#include "semantic/IndexHelperProcess.h"
#include "semantic/IndexHelperProtocol.h"

extern char** environ;

namespace {

using namespace quillark;

void put(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void reply(const IndexHelperResponse& response) {
    put(encodeResponse(response) + "\n");
}

void text(const std::string& value) {
    IndexHelperResponse response;
    response.text = value;
    reply(response);
}

int rogue() {
    std::string line;
    while (std::getline(std::cin, line)) {
        // Behaviours are picked by file name, so a client that sends full
        // paths (the indexer, the OCR pass) can be steered too.
        const std::string path = std::filesystem::path(decodeRequest(line).path).filename();
        if (path == "nan") {
            put("{\"vector\":[0.5,NaN]}\n");
        } else if (path == "inf") {
            put("{\"vector\":[1e999]}\n");
        } else if (path == "huge-float") {
            put("{\"vector\":[0.5,1e39]}\n");
        } else if (path == "oversized") {
            put("{\"text\":\"" + std::string(5 * 1024 * 1024, 'a') + "\"}\n");
        } else if (path == "truncated") {
            put("{\"text\":\"abc");
            return 0;
        } else if (path == "cut") {
            put("{\"text\":\"abc\n");
        } else if (path == "split") {
            for (const char* piece : {"{\"te", "xt\":\"sp", "lit\"}\n"}) {
                put(piece);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else if (path == "two") {
            put("{\"text\":\"first\"}\n{\"text\":\"second\"}\n");
        } else if (path == "silent") {
        } else if (path == "hang") {
            for (;;) {
                ::pause();
            }
        } else if (path == "crash") {
            std::raise(SIGKILL);
        } else if (path == "env") {
            std::string all;
            for (char** entry = environ; *entry != nullptr; ++entry) {
                all += *entry;
                all += '\n';
            }
            text(all);
        } else if (path == "pid") {
            text(std::to_string(::getpid()));
        } else if (path.rfind("echo:", 0) == 0) {
            text(path.substr(5));
        } else if (path == "error") {
            IndexHelperResponse response;
            response.error = "Something went wrong";
            reply(response);
        } else {
            text("ok");
        }
    }
    return 0;
}

class ChattyRecognizer final : public TextRecognizer {
  public:
    // The "image" files of these tests hold a word that says what to do.
    std::string recognizeImage(std::string_view image) override {
        std::printf("printf chatter\n");
        std::fflush(stdout);
        std::cout << "iostream chatter" << std::endl;
        put("raw chatter\n");
        if (image == "fail") {
            throw std::runtime_error("Can't read the image");
        }
        if (image == "unavailable") {
            throw TextRecognitionUnavailable("no language data");
        }
        return "read " + std::string(image);
    }
};

class FixedEmbedder final : public IndexHelperProcess::ImageEmbedder {
  public:
    std::vector<float> embedImage(std::string_view image) override {
        std::printf("embedding chatter\n");
        std::fflush(stdout);
        std::vector<float> vector(512, 0.25f);
        if (image == "nan") {
            vector[3] = std::numeric_limits<float>::quiet_NaN();
        }
        return vector;
    }
};

// The embedder loads only once its "model" file exists, like a model that has
// not been downloaded yet.
std::unique_ptr<IndexHelperProcess::ImageEmbedder> makeEmbedder(const std::string& textModel,
                                                                const std::string&) {
    if (!std::filesystem::exists(textModel)) {
        throw EmbedError("Can't load the model " + textModel);
    }
    return std::make_unique<FixedEmbedder>();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "--index-helper") {
        return 3;
    }
    std::vector<std::string> paths(argv + 2, argv + argc);
    if (paths.size() == 2 && paths[0] == "rogue") {
        return rogue();
    }
    ChattyRecognizer recognizer;
    return IndexHelperProcess::runHelper(paths, recognizer, makeEmbedder);
}
