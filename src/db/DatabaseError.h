#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace quillark {

// A failure reported by SQLite (or by this layer on its behalf). what() is
// SQLite's message, with the operation that failed in front when that helps.
class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(int extendedCode, const std::string& message, int systemErrno = 0);

    // SQLite's extended result code, e.g. SQLITE_CONSTRAINT_UNIQUE or SQLITE_NOTADB.
    int extendedCode() const noexcept { return extendedCode_; }
    // The primary result code (the low byte of the extended one), e.g. SQLITE_CONSTRAINT.
    int primaryCode() const noexcept { return extendedCode_ & 0xff; }
    // The operating system's error behind an I/O failure (ENOSPC, EFBIG,
    // EACCES...); 0 when there was none or it is not known.
    int systemErrno() const noexcept { return systemErrno_; }

  private:
    int extendedCode_;
    int systemErrno_;
};

// The message of an error handed over as an exception_ptr (the error callbacks
// of this layer), for logging.
std::string describeError(const std::exception_ptr& error);

}  // namespace quillark
