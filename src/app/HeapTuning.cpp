#include "app/HeapTuning.h"

#include <malloc.h>

namespace quillark {

// glibc raises its threshold for serving a block from the system to the
// largest block freed so far, and then keeps freed memory of that size in
// each thread's pool. After a few searches of a large history (the database
// readers' buffers run to megabytes) that held about 40 MB the application
// never used again; with a fixed threshold, large blocks go back to the
// system when freed.
bool HeapTuning::apply() {
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold)) == 1;
}

}  // namespace quillark
