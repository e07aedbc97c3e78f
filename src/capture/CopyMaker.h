#pragma once

#include <optional>

#include "platform/ProgramTraits.h"
#include "platform/Workspace.h"

namespace quillark {

// The application a copy is credited to: its clip's source, and the one the
// user's exclusions are tested on. That is the clipboard owner's application
// when the owner could be named (`ownerApp`, the application `owner` names).
// Otherwise the application in front, only when it may be the one that
// copied: nothing at all is known of the owner (none was told, or its window
// was gone before it could be asked about), or the window in front is one of
// the owner's own (the same display connection or process). An owner known
// to be another program that can't be named (xclip forks, and the child
// holding its connection is no process the server knows) made a copy of no
// known application: naming it after the window in front would credit, or
// exclude, an application that never made it.
std::optional<RunningApplication> copyMaker(const std::optional<ProgramTraits>& owner,
                                            const std::optional<RunningApplication>& ownerApp,
                                            const std::optional<RunningApplication>& frontmost);

}  // namespace quillark
