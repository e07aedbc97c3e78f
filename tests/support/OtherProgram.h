#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace quillark::test {

// Another program's connection to a database file (a backup tool, a sync
// client), to hold locks the application must live with.
class OtherProgram {
  public:
    explicit OtherProgram(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db_); }
    ~OtherProgram() { sqlite3_close(db_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace quillark::test
