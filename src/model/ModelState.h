#pragma once

#include <string>

namespace quillark {

// The state of Smart search. Two values are equal when they are the same case
// with equal payloads (the fraction compared as a double, the message as text).
class ModelState {
  public:
    enum class Case { downloading, failed, notDownloaded, loading, ready };

    ModelState() = default;
    static ModelState downloading(double fraction) {
        return ModelState(Case::downloading, fraction, {});
    }
    static ModelState failed(std::string message) {
        return ModelState(Case::failed, 0, std::move(message));
    }
    static ModelState notDownloaded() { return ModelState(); }
    static ModelState loading() { return ModelState(Case::loading, 0, {}); }
    static ModelState ready() { return ModelState(Case::ready, 0, {}); }

    Case kind() const { return case_; }
    bool is(Case c) const { return case_ == c; }
    // The download's fraction (downloading only; 0 otherwise).
    double fraction() const { return fraction_; }
    // The failure's message (failed only; empty otherwise).
    const std::string& message() const { return message_; }

    bool operator==(const ModelState& other) const;

  private:
    ModelState(Case c, double fraction, std::string message)
        : case_(c), fraction_(fraction), message_(std::move(message)) {}

    Case case_ = Case::notDownloaded;
    double fraction_ = 0;
    std::string message_;
};

}  // namespace quillark
