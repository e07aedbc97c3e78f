#pragma once

#include <string>
#include <vector>

namespace quillark::test {

struct ProcessResult {
    int exitStatus = -1;             // -1 when it did not exit normally
    std::string output;              // standard output
    std::string errors;              // standard error
    long peakResidentKilobytes = 0;  // the most memory it held at once
};

// Runs a program to its end with `input` as its standard input.
ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::string& input);

}  // namespace quillark::test
