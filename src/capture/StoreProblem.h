#pragma once

#include <exception>
#include <optional>
#include <string>

namespace quillark {

// Why clips can't be saved at the moment, as the user is told it. Only
// failures of the storage itself count; a copy that can't be stored for a
// reason of its own (an undecodable image) is no problem of the store.
enum class StoreProblem {
    // Another program holds the database locked; passes when it lets go.
    inUse,
    // No room left for the database or the image files; passes once space is freed.
    diskFull,
    // The history file or its folder can't be written; does not pass by itself.
    readOnly,
    // The history file was deleted, moved or replaced while open; passes
    // only once it is back where it was.
    moved,
};

// The problem behind a failed store, or nothing when the failure belongs to
// the one copy.
std::optional<StoreProblem> storeProblemOf(const std::exception_ptr& error);

// Whether the problem can end without anyone changing the files.
bool passesByItself(StoreProblem problem);

// "Quillark can't save new clips: " and the reason, for the tray and the panel.
std::string storeProblemText(StoreProblem problem);

}  // namespace quillark
