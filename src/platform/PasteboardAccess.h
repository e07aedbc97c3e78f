#pragma once

namespace quillark {

// This program's permission to read the general pasteboard, as the platform
// reports it: 0 not yet decided, 1 ask each time, 2 always allow, 3 always
// deny. Other values may come from a newer platform. Main thread only.
class PasteboardAccess {
  public:
    static constexpr int notDetermined = 0;
    static constexpr int askEachTime = 1;
    static constexpr int alwaysAllow = 2;
    static constexpr int alwaysDeny = 3;

    virtual ~PasteboardAccess() = default;
    virtual int accessBehavior() const = 0;
};

}  // namespace quillark
