#pragma once

namespace quillark {
class ApplicationCatalog;
class FileManager;
}  // namespace quillark

namespace quillark::ui {

// What the library reaches of the desktop. Either may be missing: without a
// catalog the sources show generic icons, without a file manager "Show in File
// Manager" does nothing.
struct LibraryServices {
    const ApplicationCatalog* catalog = nullptr;
    FileManager* fileManager = nullptr;
};

}  // namespace quillark::ui
