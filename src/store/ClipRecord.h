#pragma once

#include <array>

#include "db/Row.h"
#include "db/Statement.h"
#include "store/Clip.h"

namespace quillark {

// The mapping between a `Clip` and a row of "clips". Column positions are
// looked up by name once per result set, not once per value.
class ClipRecord {
  public:
    // Resolves the 18 columns in `row` by name; throws DatabaseError when one is missing.
    explicit ClipRecord(const Row& row);

    // Reads every field from its column. A kind that is not one of the six
    // raw strings fails the read with a DatabaseError.
    Clip decode(const Row& row) const;

    // Binds the 18 fields to parameters first..first+17, in column order.
    static void bind(Statement& statement, const Clip& clip, int first = 1);
    // Binds the 17 fields after `id` to parameters first..first+16.
    static void bindWithoutID(Statement& statement, const Clip& clip, int first = 1);

    // "id, created_at, …, html_data" in column order.
    static const std::string& columnList();
    // "?, ?, … ?" with one placeholder per column.
    static const std::string& placeholders();

  private:
    std::array<int, Clip::columnNames.size()> index_{};
};

// Decodes every row of a statement that selects all columns of "clips".
std::vector<Clip> fetchClipRows(Statement& statement);

}  // namespace quillark
