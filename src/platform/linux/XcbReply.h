#pragma once

#include <cstdlib>
#include <memory>

namespace quillark {

// xcb hands replies and events over as malloc'd memory of the caller's.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace quillark
