#pragma once

#include <QStringList>

namespace quillark::ui {

// Shows files in the desktop's file manager: selected in its window when the
// file manager offers that over D-Bus, else by opening the folder holding the
// first of them.
class FileManagerReveal {
  public:
    // `paths` are absolute local paths; does nothing for an empty list.
    static void reveal(const QStringList& paths);
};

}  // namespace quillark::ui
