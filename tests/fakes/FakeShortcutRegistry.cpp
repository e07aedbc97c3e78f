/*
 * The fake shortcut registry. Shortcut values live in a ShortcutStore over user defaults. Handlers
 * are kept per name and run only through fireKeyUp(). Observers, registered under integer tokens,
 * are told of each name whose shortcut or taken state changes.
 */
#include "fakes/FakeShortcutRegistry.h"

#include "platform/KeyNames.h"

namespace quillark::test {

// `ownDefaults` is declared before `store_`, so it is already constructed when the store is given
// it.
FakeShortcutRegistry::FakeShortcutRegistry()
    : store_(ownDefaults, {{"quickSearch", "Ctrl+Alt+V"}, {"pauseCapture", std::nullopt}}) {}

FakeShortcutRegistry::FakeShortcutRegistry(UserDefaults& defaults,
                                           std::map<std::string, std::optional<std::string>> names)
    : store_(defaults, std::move(names)) {}

void FakeShortcutRegistry::onKeyUp(std::string_view name, Handler handler) {
    record(journal, "onKeyUp " + std::string(name));
    handlers_[std::string(name)] = std::move(handler);
}

std::optional<std::string> FakeShortcutRegistry::shortcut(std::string_view name) const {
    return store_.shortcut(name);
}

void FakeShortcutRegistry::setShortcut(std::string_view name, std::optional<std::string> shortcut) {
    // Observers are told only when the store's setShortcut returns true.
    if (!store_.setShortcut(name, shortcut)) {
        return;
    }
    notify(name);
}

void FakeShortcutRegistry::setTaken(std::string_view name, bool taken) {
    if (taken) {
        taken_.emplace(name);
    } else if (const auto found = taken_.find(name); found != taken_.end()) {
        taken_.erase(found);
    }
    // Unlike setShortcut, this tells observers on every call, even when the taken state stays the
    // same.
    notify(name);
}

void FakeShortcutRegistry::notify(std::string_view name) {
    const std::string changed(name);
    const auto observers = observers_;  // an observer may remove itself
    for (const auto& [token, observer] : observers) {
        observer(changed);
    }
}

std::string FakeShortcutRegistry::displayString(std::string_view name) const {
    return shortcutDisplayText(store_.shortcut(name).value_or(std::string()));
}

int FakeShortcutRegistry::addChangeObserver(ChangeObserver observer) {
    // Tokens start at 1 and only grow, so a removed token is never handed out again.
    const int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void FakeShortcutRegistry::removeChangeObserver(int token) {
    observers_.erase(token);
}

bool FakeShortcutRegistry::fireKeyUp(std::string_view name) {
    const auto found = handlers_.find(name);
    // A registered handler does not fire while its name has no shortcut.
    if (suspended_ || found == handlers_.end() || !store_.shortcut(name)) {
        return false;
    }
    const Handler handler = found->second;  // the handler may replace itself
    handler();
    return true;
}

bool FakeShortcutRegistry::hasHandler(std::string_view name) const {
    return handlers_.count(name) > 0;
}

}  // namespace quillark::test
