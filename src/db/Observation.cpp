/*
 * Owns one observer and cancels it when destroyed, assigned over or cancelled; a moved-from,
 * default or already cancelled handle holds none, so nothing is cancelled twice.
 */
#include "db/Observation.h"

#include "db/ValueObserver.h"

namespace quillark {

Observation::Observation(std::shared_ptr<ValueObserver> observer)
    : observer_(std::move(observer)) {}

Observation& Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        cancel();
        observer_ = std::move(other.observer_);
    }
    return *this;
}

Observation::~Observation() {
    cancel();
}

void Observation::cancel() {
    if (observer_) {
        observer_->cancel();
        observer_.reset();
    }
}

}  // namespace quillark
