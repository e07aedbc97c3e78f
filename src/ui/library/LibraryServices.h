#pragma once

#include <functional>

namespace quillark {
class ApplicationCatalog;
class FileManager;
}  // namespace quillark

namespace quillark::ui {

// What the library reaches of the desktop. Any may be missing: without a
// catalog the sources show generic icons, without a file manager "Show in File
// Manager" does nothing.
struct LibraryServices {
    const ApplicationCatalog* catalog = nullptr;
    FileManager* fileManager = nullptr;
    // Opens the settings window (Ctrl+, in the library); none leaves the key idle.
    std::function<void()> openSettings = nullptr;
};

}  // namespace quillark::ui
