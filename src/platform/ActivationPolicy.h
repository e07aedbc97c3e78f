#pragma once

namespace quillark {

// Whether the application shows itself as a regular one (its titled windows in
// the taskbar) or as an accessory that lives in the tray alone. Values as stored.
enum class ActivationPolicyValue { regular = 0, accessory = 1 };

class ActivationPolicy {
  public:
    virtual ~ActivationPolicy() = default;
    virtual ActivationPolicyValue policy() const = 0;
    virtual void setPolicy(ActivationPolicyValue policy) = 0;
};

}  // namespace quillark
