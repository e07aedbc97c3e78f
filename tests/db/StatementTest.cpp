/*
 * Checks the value layer under the pool: how a TimePoint turns into text and back, how an id list
 * becomes one JSON array argument, and how a Connection binds arguments, steps prepared statements
 * and reads typed columns from a Row. Each fixture test gets a fresh temp folder and a pool whose
 * SetUp creates table t with one column per stored kind; rows go in through pool.write and are
 * read back through pool.read. Failures are checked as a DatabaseError carrying the SQLite code
 * the Connection reported.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/DatabaseError.h"
#include "db/DatabasePool.h"
#include "db/Values.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using namespace std::chrono;

// Builds a UTC instant from calendar fields; for example utc(2024, 3, 5, 7, 8, 9, 10) is the day
// 2024-03-05 plus 7 h, 8 min, 9 s and 10 ms.
TimePoint utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(DateText, FormatsUtcWithFlooredMilliseconds) {
    struct Case {
        TimePoint date;
        const char* text;
    };
    // The cases show that formatDate floors to whole milliseconds: 23:59:59.999 plus 999
    // microseconds still prints .999, and one microsecond before the epoch prints 1969-12-31
    // 23:59:59.999 instead of rounding up to 1970.
    const Case cases[] = {
        {utc(2024, 3, 5, 7, 8, 9, 10), "2024-03-05 07:08:09.010"},
        {utc(1970, 1, 1), "1970-01-01 00:00:00.000"},
        {utc(2024, 12, 31, 23, 59, 59, 999) + microseconds{999}, "2024-12-31 23:59:59.999"},
        // Before 1970 the floor goes to the earlier millisecond, not towards zero.
        {utc(1969, 12, 31, 23, 59, 59, 999) + microseconds{500}, "1969-12-31 23:59:59.999"},
        {TimePoint{} - microseconds{1}, "1969-12-31 23:59:59.999"},
        {utc(1900, 2, 28, 12), "1900-02-28 12:00:00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDate(c.date), c.text);
        // Parsing the printed text gives back the date floored to milliseconds, so the extra
        // microseconds in two of the cases are dropped, not rounded.
        EXPECT_EQ(parseDate(c.text), floor<milliseconds>(c.date)) << c.text;
    }
}

TEST(DateText, ParsesShorterFormsAndRejectsMalformedText) {
    EXPECT_EQ(parseDate("2024-03-05"), utc(2024, 3, 5));
    EXPECT_EQ(parseDate("2024-03-05 07:08"), utc(2024, 3, 5, 7, 8));
    EXPECT_EQ(parseDate("2024-03-05 07:08:09"), utc(2024, 3, 5, 7, 8, 9));
    // Each bad string yields nullopt instead of an exception: single-digit fields, the nonexistent
    // 30 February, a T separator, one fraction digit where three are expected, hour 25, a word,
    // and a trailing zone letter.
    for (const char* bad :
         {"", "2024-3-5", "2024-02-30", "2024-03-05T07:08:09.000", "2024-03-05 07:08:09.0",
          "2024-03-05 25:00", "yesterday", "2024-03-05 07:08:09.000Z"}) {
        EXPECT_EQ(parseDate(bad), std::nullopt) << bad;
    }
}

TEST(IdListArgument, MakesOneJsonArray) {
    EXPECT_EQ(idListArgument({}), "[]");
    // 9007199254740993 is above 2^53 and has no exact double, so its coming back unchanged shows
    // the ids are written as integers.
    EXPECT_EQ(idListArgument({1, -2, 9007199254740993}), "[1,-2,9007199254740993]");
}

// Members are built in declaration order, so dir exists before pool opens test.sqlite inside it,
// and pool is destroyed before dir removes the folder.
class StatementTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    DatabasePool pool{dir.file("test.sqlite")};

    void SetUp() override {
        pool.write([](Connection& c) {
            c.executeScript(
                "CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, b BLOB,"
                " f BOOLEAN, d DATETIME);");
        });
    }
};

TEST_F(StatementTest, BindsAndReadsEveryValueType) {
    Blob bytes{0, 1, 2, 255};
    TimePoint date = utc(2023, 7, 1, 12, 30, 0, 250);
    pool.write([&](Connection& c) {
        c.execute("INSERT INTO t (i, r, s, b, f, d) VALUES (?, ?, ?, ?, ?, ?)",
                  std::int64_t{1} << 40, 2.5, std::string("héllo"), bytes, true, date);
        // The second row binds zero, empty text, an empty Blob, false and nullopt; the third binds
        // only empty optionals, which go in as NULL in every column.
        c.execute("INSERT INTO t (i, r, s, b, f, d) VALUES (?, ?, ?, ?, ?, ?)", 0, 0.0, "", Blob{},
                  false, std::nullopt);
        c.execute("INSERT INTO t (i, r, s, b, f, d) VALUES (?, ?, ?, ?, ?, ?)",
                  std::optional<int>(), std::optional<double>(), std::optional<std::string>(),
                  std::optional<Blob>(), std::optional<bool>(), std::optional<TimePoint>());
    });
    pool.read([&](Connection& c) {
        auto statement = c.prepare("SELECT * FROM t ORDER BY id");
        // The SELECT has no placeholders, so it is bound with no arguments before stepping.
        statement.bind();
        ASSERT_TRUE(statement.step());
        Row row = statement.row();
        EXPECT_EQ(row.get<std::int64_t>("i"), std::int64_t{1} << 40);
        EXPECT_EQ(row.get<double>("R"), 2.5);  // names are case-insensitive
        EXPECT_EQ(row.get<std::string>("s"), "héllo");
        EXPECT_EQ(row.get<Blob>("b"), bytes);
        EXPECT_TRUE(row.get<bool>("f"));
        // The date compares equal because 250 ms is a whole millisecond; reading the same column
        // as a string shows it is stored as formatted text.
        EXPECT_EQ(row.get<TimePoint>("d"), date);
        EXPECT_EQ(row.get<std::string>("d"), "2023-07-01 12:30:00.250");

        ASSERT_TRUE(statement.step());
        row = statement.row();
        // Empty text and blob stay empty values, not NULL.
        EXPECT_EQ(row.get<std::optional<std::string>>("s"), std::string());
        EXPECT_EQ(row.get<std::optional<Blob>>("b"), Blob{});
        EXPECT_FALSE(row.get<bool>("f"));
        EXPECT_EQ(row.get<std::optional<TimePoint>>("d"), std::nullopt);

        ASSERT_TRUE(statement.step());
        row = statement.row();
        for (const char* column : {"i", "r", "s", "b", "f", "d"}) {
            EXPECT_TRUE(row.isNull(column)) << column;
        }
        EXPECT_EQ(row.get<std::optional<std::int64_t>>("i"), std::nullopt);
        // Reading a NULL as a plain int64 throws instead of giving zero; only the optional form
        // returns nullopt. An unknown column name throws as well.
        EXPECT_THROW(row.get<std::int64_t>("i"), DatabaseError);
        EXPECT_THROW(row.get<std::string>("missing"), DatabaseError);
        // step returns false once all three rows have been read.
        EXPECT_FALSE(statement.step());
    });
}

TEST_F(StatementTest, ReadsNumbersAsSecondsSince1970AndRejectsOtherText) {
    pool.write([](Connection& c) {
        // Rows 1 and 2 hold numbers, read as seconds since 1970, so 1.5 becomes 1500 ms; row 3's
        // date-only text parses to midnight, and 'soon' fails with SQLITE_MISMATCH.
        c.execute("INSERT INTO t (id, d) VALUES (1, 0), (2, 1.5), (3, '2024-01-02'), (4, 'soon')");
    });
    pool.read([](Connection& c) {
        auto dates = c.fetchAll("SELECT d FROM t WHERE id < 4 ORDER BY id",
                                [](const Row& row) { return row.get<TimePoint>("d"); });
        EXPECT_EQ(dates, (std::vector<TimePoint>{TimePoint{}, TimePoint{milliseconds{1500}},
                                                 utc(2024, 1, 2)}));
        try {
            c.fetchValue<TimePoint>("SELECT d FROM t WHERE id = 4");
            FAIL() << "expected a decoding error";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.extendedCode(), SQLITE_MISMATCH);
        }
    });
}

TEST_F(StatementTest, TakesIdListsAsOneArgument) {
    pool.write([](Connection& c) {
        for (int i = 1; i <= 5; ++i) {
            c.execute("INSERT INTO t (id, i) VALUES (?, ?)", i, i * 10);
        }
    });
    auto values = pool.read([](Connection& c) {
        return c.fetchAll(
            "SELECT i FROM t WHERE id IN (SELECT value FROM json_each(?)) ORDER BY id",
            [](const Row& row) { return row.get<int>(0); }, idListArgument({4, 2, 99}));
    });
    EXPECT_EQ(values, (std::vector<int>{20, 40}));
}

TEST_F(StatementTest, BindsArgumentListsBuiltAtRunTime) {
    using Argument = std::variant<std::int64_t, std::string, TimePoint>;
    pool.write([](Connection& c) {
        c.execute("INSERT INTO t (id, s, d) VALUES (1, 'a', ?), (2, 'b', ?)", utc(2024, 1, 1),
                  utc(2024, 6, 1));
    });
    auto ids = pool.read([](Connection& c) {
        std::vector<Argument> arguments{std::string("b"), utc(2024, 3, 1), std::int64_t{0}};
        auto statement = c.prepare("SELECT id FROM t WHERE s = ? AND d >= ? AND id > ?");
        // bindAll binds the variants to the three placeholders in order; only row 2 has s = 'b', a
        // date on or after 2024-03-01 and an id above 0.
        statement.bindAll(arguments);
        std::vector<std::int64_t> found;
        while (statement.step()) {
            found.push_back(statement.row().get<std::int64_t>("id"));
        }
        return found;
    });
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2}));
}

TEST_F(StatementTest, ReusesStatementsAndAllowsTheSameSqlNested) {
    pool.write([](Connection& c) {
        c.execute("INSERT INTO t (id, i) VALUES (1, 1), (2, 2)");
        const char* sql = "SELECT i FROM t WHERE id >= ? ORDER BY id";
        std::vector<int> seen;
        auto outer = c.prepare(sql);
        outer.bind(1);
        // Outer, bound with id >= 1, yields 1 and then 2; on each pass the nested query with id >=
        // 2 yields 2, so seen ends as 1, 2, 2, 2.
        while (outer.step()) {
            seen.push_back(outer.row().get<int>(0));
            // The cached statement is busy in the outer loop: this gets its own.
            seen.push_back(c.fetchValue<int>(sql, 2).value_or(-1));
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 2}));
        EXPECT_EQ(c.fetchValue<int>(sql, 1), 1);  // back from the cache, rewound
    });
}

TEST_F(StatementTest, RejectsWrongArgumentCountsAndBadSql) {
    pool.write([](Connection& c) {
        // The statement has one placeholder, so passing none and passing two both throw.
        EXPECT_THROW(c.execute("INSERT INTO t (i) VALUES (?)"), DatabaseError);
        EXPECT_THROW(c.execute("INSERT INTO t (i) VALUES (?)", 1, 2), DatabaseError);
        try {
            c.execute("SELECT * FROM nowhere");
            FAIL() << "expected an error";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
            EXPECT_NE(std::string(e.what()).find("no such table: nowhere"), std::string::npos);
        }
    });
}

}  // namespace
}  // namespace quillark
