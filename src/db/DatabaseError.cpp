#include "db/DatabaseError.h"

namespace quillark {

DatabaseError::DatabaseError(int extendedCode, const std::string& message, int systemErrno)
    : std::runtime_error(message), extendedCode_(extendedCode), systemErrno_(systemErrno) {}

std::string describeError(const std::exception_ptr& error) {
    if (!error) {
        return "no error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace quillark
