#pragma once

#include <filesystem>
#include <functional>

#include "platform/ApplicationCatalog.h"
#include "platform/FileManager.h"
#include "platform/LoginItem.h"
#include "platform/ShortcutRegistry.h"
#include "ui/settings/ApplicationChooser.h"

namespace quillark::ui {

// What the settings window needs besides the application model: the real
// services in the application, fakes in tests. They outlive the window.
struct SettingsServices {
    ShortcutRegistry& shortcuts;
    LoginItem& loginItem;
    ApplicationCatalog& catalog;
    ApplicationChooser& chooser;
    FileManager& fileManager;
    // The history's folder, made when missing; throws when it cannot be.
    std::function<std::filesystem::path()> dataDirectory;
};

}  // namespace quillark::ui
