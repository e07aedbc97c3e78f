#pragma once

#include <string>
#include <vector>

namespace quillark::test {

// One ordered record of calls that several fakes write into, so a test can
// check the order of steps across services.
struct Journal {
    std::vector<std::string> entries;
    void record(std::string entry) { entries.push_back(std::move(entry)); }
};

inline void record(Journal* journal, std::string entry) {
    if (journal != nullptr) {
        journal->record(std::move(entry));
    }
}

}  // namespace quillark::test
