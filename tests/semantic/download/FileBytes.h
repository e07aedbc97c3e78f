/*
 * Declares the whole-file byte helpers shared by the download tests.
 */
#pragma once

#include <filesystem>
#include <string>

namespace quillark::test {

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quillark::test
