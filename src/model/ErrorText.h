#pragma once

#include <exception>
#include <string>

namespace quillark {

// The message of a caught failure, for the log; "Unknown error" when it
// carries none.
std::string errorText(const std::exception_ptr& error);

}  // namespace quillark
