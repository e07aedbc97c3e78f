#pragma once

#include "platform/PasteboardAccess.h"

namespace quillark {

// X11 has no per-program permission for the clipboard: every client may read it.
class LinuxPasteboardAccess final : public PasteboardAccess {
  public:
    int accessBehavior() const override { return alwaysAllow; }
};

}  // namespace quillark
