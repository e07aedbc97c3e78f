#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "store/Clip.h"

namespace quillark {

// The image files of clips deleted with their files kept, so that an undo
// finds them again. The sweep of unused image files leaves them alone for the
// rest of the run, however long the undo stays possible; the next run's sweep
// removes those whose clips stayed deleted. Safe to use from any thread.
class HeldImageFiles {
  public:
    // Holds the image and thumbnail files of these clips. Called before their
    // rows' delete commits, so that a sweep that no longer sees the rows
    // already sees the hold.
    void hold(const std::vector<Clip>& clips);
    // Of the relative paths given, those held.
    std::set<std::string> heldAmong(const std::vector<std::string>& paths) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

}  // namespace quillark
