#pragma once

#include <filesystem>
#include <functional>
#include <vector>

class QWidget;

namespace quillark::ui {

// Asks the user to pick application files ("Choose App…"). A seam: the
// application opens a file dialog, tests answer at once without one.
class ApplicationChooser {
  public:
    using Chosen = std::function<void(const std::vector<std::filesystem::path>& files)>;

    virtual ~ApplicationChooser() = default;
    // Returns at once; `chosen` runs on the main thread with the files the
    // user picked, and never runs when the user cancels.
    virtual void choose(QWidget* parent, Chosen chosen) = 0;
};

}  // namespace quillark::ui
