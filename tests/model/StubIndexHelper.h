#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "semantic/IndexHelperClient.h"

namespace quillark::test {

// The index helper as the test scripts it: each request calls the function
// the test set before the model started (none: no vector, no text), on the
// thread that asked.
class StubIndexHelper final : public IndexHelperClient {
  public:
    std::optional<EmbeddingVector> embedImage(const std::filesystem::path& image) override {
        ++imageRequests;
        return image_ ? image_(image) : std::nullopt;
    }
    std::string recognizeText(const std::string& imagePath) override {
        ++textRequests;
        return text_ ? text_(imagePath) : std::string();
    }

    void onImage(std::function<std::optional<EmbeddingVector>(const std::filesystem::path&)> f) {
        image_ = std::move(f);
    }
    void onText(std::function<std::string(const std::string&)> f) { text_ = std::move(f); }

    std::atomic<int> imageRequests{0};
    std::atomic<int> textRequests{0};

  private:
    std::function<std::optional<EmbeddingVector>(const std::filesystem::path&)> image_;
    std::function<std::string(const std::string&)> text_;
};

}  // namespace quillark::test
