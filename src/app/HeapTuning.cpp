#include "app/HeapTuning.h"

#include <malloc.h>

namespace quillark {

// glibc raises its threshold for serving a block from the system to the
// largest block freed so far, and then keeps freed memory of that size in
// each thread's pool. After a few searches of a large history (the database
// readers' buffers run to megabytes) that held about 40 MB the application
// never used again; with a fixed threshold, large blocks go back to the
// system when freed.
//
// They are high enough for what showing one long text takes: laying out the
// longest paragraph a preview shows (SelectableTextView's display limit) fills
// about 700 KB of glyph arrays at once. Served from the system, those are
// fresh pages to fault in on every such show (about 170 faults: 3-5 ms of the
// GUI thread, over 15 on a busy machine); kept in the GUI thread's pool
// between shows, the next long text reuses them. Only the first few long
// texts a process shows, while its pool grows to fit them, still fault.
bool HeapTuning::apply() {
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold)) == 1;
    return mapped && trimmed;
}

}  // namespace quillark
