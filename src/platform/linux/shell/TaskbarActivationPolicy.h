#pragma once

#include <xcb/xcb.h>

#include <QObject>

#include "platform/ActivationPolicy.h"

class QWindow;

namespace quillark {

// The policy as a stored value, shown as the taskbar hint of the application's
// titled windows: as an accessory they carry _NET_WM_STATE_SKIP_TASKBAR. A
// window about to be mapped gets the hint in its property (Qt keeps states it
// did not set); a mapped one through a request to the window manager. Without
// an X connection (offscreen) only the value is kept.
class TaskbarActivationPolicy final : public QObject, public ActivationPolicy {
  public:
    // `connection` is the GUI's own, or null.
    explicit TaskbarActivationPolicy(
        xcb_connection_t* connection,
        ActivationPolicyValue initial = ActivationPolicyValue::regular);
    ~TaskbarActivationPolicy() override;

    ActivationPolicyValue policy() const override { return policy_; }
    void setPolicy(ActivationPolicyValue policy) override;

    // Titled: a normal window or dialog with a frame (panels and popups are not).
    static bool isTitled(const QWindow& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyToUnmapped(QWindow& window);
    void applyToMapped(QWindow& window);
    xcb_atom_t atom(const char* name) const;

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar_ = XCB_ATOM_NONE;
    ActivationPolicyValue policy_;
};

}  // namespace quillark
