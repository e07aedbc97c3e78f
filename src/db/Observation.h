#pragma once

#include <memory>

namespace quillark {

class ValueObserver;

// The subscription of DatabasePool::observe. Destroying (or cancelling) it
// ends the observation: no value or error is delivered after that returns,
// even one already posted to the executor.
class Observation {
  public:
    Observation() = default;
    explicit Observation(std::shared_ptr<ValueObserver> observer);
    Observation(Observation&& other) noexcept = default;
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation();

    // Ends the observation now (idempotent).
    void cancel();
    // True until cancelled (also after its read failed: the error was its last delivery).
    bool active() const { return observer_ != nullptr; }

  private:
    std::shared_ptr<ValueObserver> observer_;
};

}  // namespace quillark
