/*
 * A catalog whose answers come straight from public fields the test fills: `running` for the
 * running IDs, `installed` and `files` for lookups by bundle ID and by path, and `own` for the own
 * bundle ID. reload() only counts calls in `reloads`, and install() adds or overwrites one entry
 * in `installed`.
 */
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationCatalog.h"

namespace quillark::test {

// Running and installed applications as the test lists them.
class FakeApplicationCatalog final : public ApplicationCatalog {
  public:
    void reload() override { ++reloads; }
    std::vector<std::string> runningApplicationIDs() const override { return running; }
    std::optional<Application> application(const std::string& bundleID) const override {
        const auto it = installed.find(bundleID);
        return it == installed.end() ? std::nullopt : std::optional<Application>(it->second);
    }
    std::optional<Application> applicationInFile(const std::filesystem::path& file) const override {
        // Files are keyed by path.string(), so a path spelled differently from its key finds
        // nothing, even when it names the same file.
        const auto it = files.find(file.string());
        return it == files.end() ? std::nullopt : std::optional<Application>(it->second);
    }
    std::optional<std::string> ownBundleID() const override { return own; }

    void install(const std::string& bundleID, const std::string& name,
                 const std::string& icon = {}) {
        installed[bundleID] = Application{bundleID, name, icon};
    }

    std::vector<std::string> running;
    std::map<std::string, Application> installed;
    std::map<std::string, Application> files;
    std::optional<std::string> own;
    int reloads = 0;
};

}  // namespace quillark::test
