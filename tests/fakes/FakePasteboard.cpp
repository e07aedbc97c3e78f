#include "fakes/FakePasteboard.h"

#include <algorithm>
#include <utility>

namespace quillark::test {

void FakePasteboard::beginOutsideCopy() {
    ++ownerChangeCount_;
    ++*changes_;
    ownerChangePending_ = true;
}

void FakePasteboard::copyFromOutside(std::vector<PasteboardItem> items) {
    if (!ownerChangePending_) {
        ++ownerChangeCount_;
        ++*changes_;
    }
    ownerChangePending_ = false;
    items_ = std::move(items);
    owner_ = nextOwner_;
    ++changeCount_;
    if (handler_) {
        const auto handler = handler_;
        handler();
    }
}

bool FakePasteboard::notifyChanges(std::function<void()> handler) {
    if (!tells_) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

void FakePasteboard::copyFromOutside(std::vector<PasteboardEntry> entries) {
    copyFromOutside(std::vector<PasteboardItem>{PasteboardItem{std::move(entries)}});
}

std::vector<std::string> FakePasteboard::types() const {
    std::vector<std::string> types;
    for (const auto& item : items_) {
        for (const auto& entry : item.entries) {
            if (std::find(types.begin(), types.end(), entry.type) == types.end()) {
                types.push_back(entry.type);
            }
        }
    }
    return types;
}

std::optional<std::string> FakePasteboard::data(std::string_view type) const {
    for (const auto& item : items_) {
        for (const auto& entry : item.entries) {
            if (entry.type == type) {
                return entry.bytes.str();
            }
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> FakePasteboard::filePaths() const {
    if (fileURLsUnreadable_) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const auto& item : items_) {
        for (const auto& entry : item.entries) {
            if (entry.type == PasteboardType::fileURL) {
                paths.push_back(entry.bytes);
            }
        }
    }
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths;
}

std::int64_t FakePasteboard::write(const std::vector<PasteboardItem>& items) {
    items_ = items;
    owner_.reset();
    ++writes_;
    ++*changes_;
    return ++changeCount_;
}

void FakePasteboard::snapshot(std::function<void(PasteboardSnapshot)> done) {
    if (holdSnapshots_) {
        heldSnapshots_.push_back(std::move(done));
        return;
    }
    done(items_);
}

void FakePasteboard::releaseSnapshots() {
    holdSnapshots_ = false;
    for (const auto& done : std::exchange(heldSnapshots_, {})) {
        done(items_);
    }
}

std::int64_t FakePasteboard::restore(const PasteboardSnapshot& snapshot) {
    return write(snapshot);
}

}  // namespace quillark::test
