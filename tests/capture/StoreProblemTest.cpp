/*
 * Checks how storage errors map to store problems: SQLite errors by their extended code and, for
 * write failures, by an attached errno; filesystem errors from image writes by their errno. Only
 * full, locked and read-only storage are problems; read faults, constraint and corruption errors,
 * undecodable images and any other exception give none. A second check expects only a read-only
 * store to stay broken until someone acts.
 */
#include "capture/StoreProblem.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "db/DatabaseError.h"
#include "store/ImageStore.h"

namespace quillark {
namespace {

// A filesystem error for an image write carrying the given errno in the generic category, as a
// failed file write reports it.
std::filesystem::filesystem_error fileError(int code) {
    return {"Could not write the image file", "Images/x.png",
            std::error_code(code, std::generic_category())};
}

TEST(StoreProblemTest, OnlyFailuresOfTheStorageItselfAreProblemsOfTheStore) {
    struct Case {
        std::string name;
        std::exception_ptr error;
        std::optional<StoreProblem> problem;
    };
    // Wraps any exception object in an exception_ptr, the form storeProblemOf takes.
    const auto make = [](auto e) { return std::make_exception_ptr(e); };
    // A write I/O error with no errno counts as a full disk; an attached EACCES turns it into
    // read-only, while EDQUOT keeps it a full disk.
    const std::vector<Case> cases = {
        {"locked by another program", make(DatabaseError(SQLITE_BUSY, "database is locked")),
         StoreProblem::inUse},
        {"a table locked", make(DatabaseError(SQLITE_LOCKED_SHAREDCACHE, "locked")),
         StoreProblem::inUse},
        {"disk full", make(DatabaseError(SQLITE_FULL, "database or disk is full")),
         StoreProblem::diskFull},
        {"read-only file", make(DatabaseError(SQLITE_READONLY, "attempt to write a readonly db")),
         StoreProblem::readOnly},
        {"read-only folder", make(DatabaseError(SQLITE_READONLY_DIRECTORY, "readonly")),
         StoreProblem::readOnly},
        {"write refused, reason lost", make(DatabaseError(SQLITE_IOERR_WRITE, "disk I/O error")),
         StoreProblem::diskFull},
        {"write refused for want of rights",
         make(DatabaseError(SQLITE_IOERR_WRITE, "disk I/O error", EACCES)), StoreProblem::readOnly},
        {"quota", make(DatabaseError(SQLITE_IOERR_WRITE, "disk I/O error", EDQUOT)),
         StoreProblem::diskFull},
        {"unreadable sector", make(DatabaseError(SQLITE_IOERR_READ, "disk I/O error")),
         std::nullopt},
        {"duplicate hash", make(DatabaseError(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE failed")),
         std::nullopt},
        {"corrupt file", make(DatabaseError(SQLITE_CORRUPT, "malformed")), std::nullopt},
        {"image folder full", make(fileError(ENOSPC)), StoreProblem::diskFull},
        {"image over the size limit", make(fileError(EFBIG)), StoreProblem::diskFull},
        {"image folder read-only", make(fileError(EROFS)), StoreProblem::readOnly},
        {"image folder not ours", make(fileError(EACCES)), StoreProblem::readOnly},
        {"image write, reason unknown", make(fileError(EIO)), std::nullopt},
        {"undecodable image", make(ImageStore::Error(ImageStore::StoreError::unreadableImage)),
         std::nullopt},
        {"anything else", make(std::runtime_error("Clip 4 no longer exists")), std::nullopt},
    };
    for (const Case& c : cases) {
        // The case name is printed on failure, since every case shares this one loop.
        EXPECT_EQ(storeProblemOf(c.error), c.problem) << c.name;
    }
}

TEST(StoreProblemTest, OnlyAReadOnlyStoreWaitsForSomeoneToMendIt) {
    // Locked and full storage may clear without help, so callers can retry; read-only storage
    // needs someone to change rights or the medium.
    EXPECT_TRUE(passesByItself(StoreProblem::inUse));
    EXPECT_TRUE(passesByItself(StoreProblem::diskFull));
    EXPECT_FALSE(passesByItself(StoreProblem::readOnly));
}

}  // namespace
}  // namespace quillark
