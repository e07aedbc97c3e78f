/*
 * Rethrows the stored exception to read its message; anything not derived from std::exception gets
 * the fixed text.
 */
#include "model/ErrorText.h"

namespace quillark {

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace quillark
