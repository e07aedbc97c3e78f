#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "ui/settings/ApplicationChooser.h"

namespace quillark::test {

// Answers at once with the files the test chose; nothing means the user cancelled.
class FakeApplicationChooser final : public ui::ApplicationChooser {
  public:
    void choose(QWidget*, Chosen chosen) override {
        ++asked;
        if (answer) {
            chosen(*answer);
        }
    }
    std::optional<std::vector<std::filesystem::path>> answer;
    int asked = 0;
};

}  // namespace quillark::test
