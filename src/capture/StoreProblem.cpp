#include "capture/StoreProblem.h"

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

#include "db/DatabaseError.h"
#include "store/HistoryFileMoved.h"

namespace quillark {
namespace {

std::optional<StoreProblem> problemOfSqlite(int primaryCode) {
    switch (primaryCode) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StoreProblem::inUse;
        case SQLITE_FULL:
            return StoreProblem::diskFull;
        case SQLITE_READONLY:
            return StoreProblem::readOnly;
        default:
            return std::nullopt;
    }
}

std::optional<StoreProblem> problemOfErrno(int code) {
    switch (code) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // a file-size limit: no more room for this process
            return StoreProblem::diskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return StoreProblem::readOnly;
        default:
            return std::nullopt;
    }
}

// A read or write the system refused. Its reason, when SQLite kept it, tells
// whether it can pass. SQLite often loses it for writes that grow a file past
// what the disk (or a quota or size limit) allows; a failed write is then taken
// for a full disk, so the copy waits rather than being lost.
std::optional<StoreProblem> problemOfIoError(int extendedCode, int systemErrno) {
    if (systemErrno != 0) {
        if (auto problem = problemOfErrno(systemErrno)) {
            return problem;
        }
    }
    switch (extendedCode) {
        case SQLITE_IOERR_WRITE:
        case SQLITE_IOERR_TRUNCATE:
        case SQLITE_IOERR_SHMSIZE:
            return StoreProblem::diskFull;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<StoreProblem> storeProblemOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& e) {
        if (e.primaryCode() == SQLITE_IOERR) {
            return problemOfIoError(e.extendedCode(), e.systemErrno());
        }
        return problemOfSqlite(e.primaryCode());
    } catch (const HistoryFileMoved&) {
        return StoreProblem::moved;
    } catch (const std::system_error& e) {  // filesystem errors of the image files too
        if (e.code().category() == std::generic_category() ||
            e.code().category() == std::system_category()) {
            return problemOfErrno(e.code().value());
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

bool passesByItself(StoreProblem problem) {
    return problem != StoreProblem::readOnly && problem != StoreProblem::moved;
}

std::string storeProblemText(StoreProblem problem) {
    const std::string lead = "Quillark can't save new clips: ";
    switch (problem) {
        case StoreProblem::inUse:
            return lead + "the history is in use by another program";
        case StoreProblem::diskFull:
            return lead + "the disk is full";
        case StoreProblem::readOnly:
            return lead + "the history file is read-only";
        case StoreProblem::moved:
            return lead + "the history file was moved, replaced or deleted";
    }
    return lead + "the history can't be written";
}

}  // namespace quillark
