#pragma once

#include <string>
#include <vector>

namespace quillark::test {

// Writes a PNG of `lines` drawn in dark sans-serif type on a light (or, with
// `transparent`, a fully transparent) background, one line under the other.
// Creates the Qt GUI application it needs on first use (offscreen platform).
void writeTextPng(const std::string& path, const std::vector<std::string>& lines, int width = 1000,
                  int height = 300, bool transparent = false);

}  // namespace quillark::test
