#pragma once

namespace quillark {

// What Smart search keeps between its steps beyond the model's own fields.
struct SmartSearchState {};

}  // namespace quillark
