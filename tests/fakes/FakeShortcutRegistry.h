#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fakes/Journal.h"
#include "fakes/MemoryUserDefaults.h"
#include "platform/ShortcutRegistry.h"
#include "platform/ShortcutStore.h"

namespace quillark::test {

// Stores shortcuts like the real registry (in `defaults`, under the same keys)
// and lets the test release a shortcut's key with `fireKeyUp`.
class FakeShortcutRegistry final : public ShortcutRegistry {
  public:
    // The names of the application: "quickSearch" (Ctrl+Alt+V) and "pauseCapture".
    FakeShortcutRegistry();
    FakeShortcutRegistry(UserDefaults& defaults,
                         std::map<std::string, std::optional<std::string>> names);

    void onKeyUp(std::string_view name, Handler handler) override;
    std::optional<std::string> shortcut(std::string_view name) const override;
    void setShortcut(std::string_view name, std::optional<std::string> shortcut) override;
    std::string displayString(std::string_view name) const override;
    int addChangeObserver(ChangeObserver observer) override;
    void removeChangeObserver(int token) override;
    void setSuspended(bool suspended) override { suspended_ = suspended; }
    bool isTaken(std::string_view name) const override { return taken_.count(name) > 0; }

    // Says another program holds the name's key (or no longer does), as a
    // failed grab would.
    void setTaken(std::string_view name, bool taken);

    // Runs the name's handler as a key release would; false when none is
    // registered or the registry is suspended.
    bool fireKeyUp(std::string_view name);
    bool hasHandler(std::string_view name) const;
    bool suspended() const { return suspended_; }

    MemoryUserDefaults ownDefaults;
    Journal* journal = nullptr;  // records "onKeyUp <name>"

  private:
    void notify(std::string_view name);

    ShortcutStore store_;
    std::map<std::string, Handler, std::less<>> handlers_;
    std::map<int, ChangeObserver> observers_;
    std::set<std::string, std::less<>> taken_;
    int nextToken_ = 1;
    bool suspended_ = false;
};

}  // namespace quillark::test
