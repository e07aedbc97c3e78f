#pragma once

#include "capture/CapturedContent.h"
#include "store/Clip.h"

namespace quillark {

// One change that passed every check, waiting to be stored.
struct CaptureJob {
    CapturedContent content;
    ClipSource source;
    // When the change was noticed, before it was read and extracted: the
    // clip's creation and last-use time.
    Date capturedAt;
};

}  // namespace quillark
