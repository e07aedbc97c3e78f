#pragma once

#include <QIcon>
#include <string>

namespace quillark {
class ApplicationCatalog;
}

namespace quillark::ui {

// The small icon of an application named by its identity: the icon of its
// desktop entry at 16 pixels, else the generic "app" symbol at its own size.
class AppIcon {
  public:
    static constexpr int kSize = 16;

    struct Result {
        QIcon icon;
        // Whether the application's own icon was found (then drawn at kSize).
        bool found = false;
    };

    // Looks the identity up each time: applications come and go.
    static Result forApplication(const ApplicationCatalog* catalog, const std::string& bundleID);
};

}  // namespace quillark::ui
