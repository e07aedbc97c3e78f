#include <gtest/gtest.h>

#include <algorithm>

#include "store/ClipRecord.h"
#include "store/StoreTestSupport.h"

namespace quillark {
namespace {

using test::at;
using test::textClip;

std::string conditionsText(const ClipFilter& filter) {
    return filter.sqlConditions().whereClause();
}

class ClipQueries : public ::testing::Test {
  protected:
    test::TempDir dir;
    AppDatabase database{dir.path()};

    Clip insert(Clip clip) { return test::insert(database, std::move(clip)); }
    std::vector<std::string> listing(const ClipFilter& filter, ClipSort sort = ClipSort::lastUsed,
                                     std::int64_t limit = 100) {
        const auto clips = database.writer().read(
            [&](Connection& db) { return AppDatabase::plainListing(db, filter, sort, limit); });
        std::vector<std::string> names;
        for (const Clip& clip : clips) {
            names.push_back(clip.text.value_or(""));
        }
        return names;
    }
    // The texts of the clips the user's words find, in id order.
    std::vector<std::string> search(const std::string& words, bool allTerms = true) {
        const auto expression = AppDatabase::ftsQuery(words, allTerms);
        if (!expression) {
            return {"<none>"};
        }
        return database.writer().read([&](Connection& db) {
            return db.fetchAll(
                "SELECT clips.text FROM clips_fts JOIN clips ON clips.id = clips_fts.rowid "
                "WHERE clips_fts MATCH ? ORDER BY clips.id",
                [](const Row& row) { return row.get<std::string>(0); }, *expression);
        });
    }
};

TEST_F(ClipQueries, PlainListingOrdersAndFilters) {
    EXPECT_EQ(AppDatabase::plainListingSQL({}, ClipSort::lastUsed),
              "SELECT * FROM clips \nORDER BY pinned DESC, last_used_at DESC\nLIMIT ?");
    Clip old = textClip("old pinned", at(0));
    old.pinned = true;
    old.createdAt = at(50);
    insert(old);
    Clip copied = textClip("copied often", at(10));
    copied.dupCount = 9;
    copied.sourceBundleID = "org.gnome.Terminal";
    insert(copied);
    Clip image = textClip("image", at(20));
    image.kind = ClipKind::image;
    image.imagePath = "Images/X.png";
    insert(image);
    Clip link = textClip("link", at(30));
    link.kind = ClipKind::url;
    link.sourceBundleID = "org.gnome.Terminal";
    insert(link);

    EXPECT_EQ(listing({}),
              (std::vector<std::string>{"old pinned", "link", "image", "copied often"}));
    EXPECT_EQ(listing({}, ClipSort::lastUsed, 2), (std::vector<std::string>{"old pinned", "link"}));
    EXPECT_EQ(listing({}, ClipSort::created),
              (std::vector<std::string>{"old pinned", "link", "image", "copied often"}));
    EXPECT_EQ(listing({}, ClipSort::timesCopied).front(), "copied often");

    ClipFilter filter;
    filter.pinnedOnly = true;
    EXPECT_EQ(listing(filter), std::vector<std::string>{"old pinned"});
    filter = {};
    filter.kinds = {ClipKind::url, ClipKind::image};
    EXPECT_EQ(listing(filter), (std::vector<std::string>{"link", "image"}));
    filter.kinds = {ClipKind::color};
    EXPECT_TRUE(listing(filter).empty());
    filter = {};
    filter.hasImage = true;
    EXPECT_EQ(listing(filter), std::vector<std::string>{"image"});
    filter = {};
    filter.sourceBundleID = "org.gnome.Terminal";
    EXPECT_EQ(listing(filter), (std::vector<std::string>{"link", "copied often"}));
    filter = {};
    filter.since = at(10);
    filter.before = at(30);
    EXPECT_EQ(listing(filter), (std::vector<std::string>{"image", "copied often"}));
    filter.since = at(31);
    EXPECT_TRUE(listing(filter).empty());
}

TEST_F(ClipQueries, ListingByTimesCopiedIsTheOneStatementListing) {
    // Sorted by identifiers first, then fetched: the same clips in the same
    // order as the single statement, ties included, for every filter and limit.
    database.writer().write([&](Connection& db) {
        for (int i = 0; i < 400; ++i) {
            Clip clip = textClip("clip " + std::to_string(i), at(1000 * (i % 37)));
            clip.kind = i % 3 == 0 ? ClipKind::url : ClipKind::text;
            clip.pinned = i % 11 == 0;
            clip.dupCount = 1 + i % 5;
            clip.sourceBundleID = i % 2 == 0 ? "org.example.Even" : "org.example.Odd";
            AppDatabase::insertClip(db, clip);
        }
    });
    ClipFilter pinned;
    pinned.pinnedOnly = true;
    ClipFilter urls;
    urls.kinds = {ClipKind::url};
    ClipFilter odd;
    odd.sourceBundleID = "org.example.Odd";
    ClipFilter dated;
    dated.since = at(5000);
    dated.before = at(30000);
    for (const ClipFilter& filter : {ClipFilter{}, pinned, urls, odd, dated}) {
        for (const std::int64_t limit : {0, 1, 15, 200, 1000}) {
            const auto [expected, found] = database.writer().read([&](Connection& db) {
                const SqlConditions conditions = filter.sqlConditions();
                Statement statement =
                    db.prepare(AppDatabase::plainListingSQL(filter, ClipSort::timesCopied));
                statement.bindAt(bindArguments(statement, conditions.arguments), limit);
                return std::pair(
                    fetchClipRows(statement),
                    AppDatabase::plainListing(db, filter, ClipSort::timesCopied, limit));
            });
            EXPECT_EQ(found, expected) << conditionsText(filter) << " limit " << limit;
        }
    }
}

TEST_F(ClipQueries, FetchClipsTakesAnyNumberOfIdsInOneQuery) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 50; ++i) {
        ids.push_back(*insert(textClip("c" + std::to_string(i), at(i))).id);
    }
    std::vector<std::int64_t> asked;
    for (std::int64_t id = -20'000; id < 20'000; ++id) {
        asked.push_back(id);
    }
    const auto found =
        database.writer().read([&](Connection& db) { return AppDatabase::fetchClips(db, asked); });
    EXPECT_EQ(found.size(), 50u);
    EXPECT_TRUE(database.writer()
                    .read([](Connection& db) { return AppDatabase::fetchClips(db, {}); })
                    .empty());
    database.writer().write([&](Connection& db) { AppDatabase::deleteIDs(db, {ids[0], ids[1]}); });
    EXPECT_EQ(database.writer()
                  .read([&](Connection& db) {
                      return AppDatabase::fetchClips(db, {ids[0], ids[1], ids[2]});
                  })
                  .size(),
              1u);
}

TEST_F(ClipQueries, RowsMapByColumnNameWhateverTheOrder) {
    Clip clip = textClip("mapped", at(3));
    clip.url = "https://example.org";
    clip.dupCount = 4;
    clip = insert(clip);
    for (const char* sql :
         {"SELECT * FROM clips", "SELECT 0.5 AS rank, * FROM clips",
          "SELECT html_data, byte_size, dup_count, group_id, pinned, content_hash, ocr_text, "
          "thumb_path, "
          "image_path, url, rtf_data, text, source_app_name, source_bundle_id, kind, "
          "last_used_at, created_at, id FROM clips"}) {
        const auto clips = database.writer().read([&](Connection& db) {
            Statement statement = db.prepare(sql);
            statement.reset();
            return fetchClipRows(statement);
        });
        EXPECT_EQ(clips, std::vector<Clip>{clip}) << sql;
    }
}

TEST_F(ClipQueries, SourceAppsMostClipsFirst) {
    EXPECT_TRUE(
        database.writer().read([](Connection& db) { return AppDatabase::sourceApps(db); }).empty());
    auto from = [&](const std::string& text, std::optional<std::string> bundle,
                    std::optional<std::string> name) {
        Clip clip = textClip(text, at(0));
        clip.sourceBundleID = std::move(bundle);
        clip.sourceAppName = std::move(name);
        insert(clip);
    };
    from("1", std::nullopt, "Nameless");
    from("2", "org.a", "Alpha");
    from("3", "org.b", "Beta");
    from("4", "org.b", "Beta Nightly");
    from("5", "org.b", std::nullopt);
    from("6", "org.c", std::nullopt);
    from("7", "org.c", std::nullopt);
    const auto apps =
        database.writer().read([](Connection& db) { return AppDatabase::sourceApps(db); });
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0], (SourceApp{"org.b", "Beta Nightly"}));
    EXPECT_EQ(apps[1], (SourceApp{"org.c", std::nullopt}));
    EXPECT_EQ(apps[2], (SourceApp{"org.a", "Alpha"}));
}

// The counts behind the list follow every insert, update and delete of the
// clips, as a count over the clips themselves would, from a history stored
// before they were kept on.
TEST_F(ClipQueries, SourceAppsFollowEveryChangeOfTheClips) {
    test::TempDir olderDir;
    {
        DatabasePool pool((olderDir.path() / AppDatabase::fileName).string());
        Migrator before;
        before.registerMigration("v1", &AppDatabase::migrateV1);
        before.registerMigration("v2", &AppDatabase::migrateV2);
        before.registerMigration("v3", &AppDatabase::migrateV3);
        before.migrate(pool);
        int n = 0;
        for (const auto& [bundle, name] : std::vector<std::pair<const char*, const char*>>{
                 {"org.a", "Alpha"}, {"org.b", nullptr}, {"org.b", "Beta"}, {"org.b", "Beta"}}) {
            ++n;
            Clip clip = textClip("stored " + std::to_string(n), at(n));
            clip.sourceBundleID = bundle;
            clip.sourceAppName = name ? std::optional<std::string>(name) : std::nullopt;
            pool.write([&](Connection& db) { AppDatabase::insertClip(db, clip); });
        }
    }
    AppDatabase older(olderDir.path());

    auto apps = [](AppDatabase& db) {
        return db.writer().read([](Connection& c) { return AppDatabase::sourceApps(c); });
    };
    auto counted = [](AppDatabase& db) {
        return db.writer().read([](Connection& c) {
            return c.fetchAll(
                "SELECT source_bundle_id, MAX(source_app_name) FROM clips\n"
                "WHERE source_bundle_id IS NOT NULL GROUP BY source_bundle_id\n"
                "ORDER BY COUNT(*) DESC, source_bundle_id",
                [](const Row& row) {
                    return SourceApp{row.get<std::string>(0),
                                     row.get<std::optional<std::string>>(1)};
                });
        });
    };
    EXPECT_EQ(apps(older), (std::vector<SourceApp>{{"org.b", "Beta"}, {"org.a", "Alpha"}}));

    auto change = [&](const char* sql) {
        older.writer().write([&](Connection& db) { db.execute(sql); });
        EXPECT_EQ(apps(older), counted(older)) << "after: " << sql;
    };
    for (const char* sql : {
             "UPDATE clips SET source_app_name = 'Beta 2' WHERE id = 3",
             "UPDATE clips SET source_app_name = NULL WHERE source_app_name = 'Beta'",
             "UPDATE clips SET source_bundle_id = NULL WHERE id = 1",
             "UPDATE clips SET source_bundle_id = 'org.c', source_app_name = 'Gamma' WHERE id = 1",
             "UPDATE clips SET dup_count = 5",
             "DELETE FROM clips WHERE id = 2",
             "DELETE FROM clips WHERE source_app_name IS NULL",
         }) {
        change(sql);
    }
    older.writer().write([&](Connection& db) { AppDatabase::deleteUnpinned(db); });
    EXPECT_TRUE(apps(older).empty());
    EXPECT_TRUE(older.writer().read([](Connection& db) {
        return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM source_app_counts") == 0;
    })) << "no row is left at a count of nothing";
}

TEST_F(ClipQueries, UserWordsAreNeverFullTextSyntax) {
    for (const char* text :
         {"foo", "text: foo", "nothing here", "apple orange banana", "apple banana", "near me",
          "caret ^start", "a * b", "state-of-the-art 3.5", "x' OR 1=1; DROP TABLE clips; --"}) {
        insert(textClip(text, at(0)));
    }
    Clip other = textClip("only ocr", at(0));
    other.ocrText = "foo";
    insert(other);

    // Each input runs through a real MATCH: a syntax error would throw here.
    const std::vector<std::string> inputs = {
        "\"",
        "\"\"\"",
        "foo\"",
        "\"foo",
        "a\"b\"c",
        "AND",
        "OR",
        "NOT",
        "foo AND",
        "OR foo",
        "NOT foo",
        "foo NOT",
        "*",
        "foo*",
        "*foo",
        "f*o",
        "NEAR",
        "NEAR(",
        "NEAR(a b)",
        "NEAR/2",
        "text:foo",
        "text:",
        ":foo",
        "clips_fts:x",
        "{text url}: foo",
        "-foo",
        "+foo",
        "^foo",
        "^",
        "(",
        ")",
        "((foo",
        "foo))",
        "(foo OR",
        "a)b(c",
        "'",
        "x' OR 1=1; DROP TABLE clips; --",
        "\\",
        "%",
        "_",
        "foo;",
        "@@",
        std::string("a\0b", 3),
        "\xFF\xFE",
        "e\u0301",
        "\U0001F600 smile",
        "\u00A0\u2003",
    };
    for (const std::string& input : inputs) {
        for (bool allTerms : {true, false}) {
            EXPECT_NO_THROW(search(input, allTerms)) << input;
        }
    }
    // Operators and column filters are plain words.
    EXPECT_EQ(search("text:foo"), std::vector<std::string>{"text: foo"});
    EXPECT_EQ(search("NOT"), std::vector<std::string>{"nothing here"});
    EXPECT_EQ(search("apple OR banana"), std::vector<std::string>{"apple orange banana"});
    EXPECT_EQ(search("apple banana", false),
              (std::vector<std::string>{"apple orange banana", "apple banana"}));
    EXPECT_EQ(search("NEAR(me"), std::vector<std::string>{"near me"});
    EXPECT_EQ(search("^start"), std::vector<std::string>{"caret ^start"});
    EXPECT_EQ(search("\"3.5\""), std::vector<std::string>{"state-of-the-art 3.5"});
    EXPECT_EQ(search("state-of"), std::vector<std::string>{"state-of-the-art 3.5"});
    EXPECT_EQ(search("DROP TABLE clips"),
              std::vector<std::string>{"x' OR 1=1; DROP TABLE clips; --"});
    EXPECT_EQ(search("f"), (std::vector<std::string>{"foo", "text: foo", "only ocr"}));
    EXPECT_EQ(search("*"), std::vector<std::string>{"<none>"});
    EXPECT_EQ(search("\"-\" ()"), std::vector<std::string>{"<none>"});
    EXPECT_EQ(search(""), std::vector<std::string>{"<none>"});
}

}  // namespace
}  // namespace quillark
