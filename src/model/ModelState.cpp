/*
 * Equality compares only the payload that the case uses, so the zeroed fraction or empty message
 * of other cases is ignored.
 */
#include "model/ModelState.h"

namespace quillark {

bool ModelState::operator==(const ModelState& other) const {
    if (case_ != other.case_) {
        return false;
    }
    switch (case_) {
        case Case::downloading:
            return fraction_ == other.fraction_;
        case Case::failed:
            return message_ == other.message_;
        default:
            return true;
    }
}

}  // namespace quillark
