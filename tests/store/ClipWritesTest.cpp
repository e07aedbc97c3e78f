/*
 * Exercises AppDatabase's clip writes against a real SQLite database created in a fresh temporary
 * directory for each test. The ClipWrites fixture runs every step through the database writer's
 * read or write calls, and the tests rely on a write that throws changing nothing. Its helpers
 * list clips, count rows by SQL and inspect the clips_fts full-text table, both its stored
 * segments and its integrity check. Tests cover insert and read-back, duplicate bumps, pinning and
 * last use, deletes and restore, image path lookup, undecodable rows and a randomized workload,
 * and RetentionWalk adds a fake clock and reports pruned clips by their sorted texts.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <random>
#include <variant>

#include "db/DatabaseError.h"
#include "fakes/FakeClock.h"
#include "fakes/MemoryUserDefaults.h"
#include "store/CaptureSettings.h"
#include "store/StoreTestSupport.h"

namespace quillark {
namespace {

using test::at;
using test::textClip;

class ClipWrites : public ::testing::Test {
  protected:
    // Declared before database so the directory exists when database is built from its path, and
    // outlives it on teardown.
    test::TempDir dir;
    AppDatabase database{dir.path()};

    template <typename Fn>
    auto write(Fn fn) {
        // Returns whatever the callable returns; a DatabaseError thrown inside reaches the test,
        // and the tests below expect the whole write to be discarded then.
        return database.writer().write(fn);
    }
    template <typename Fn>
    auto read(Fn fn) {
        return database.writer().read(fn);
    }
    Clip insert(Clip clip) { return test::insert(database, std::move(clip)); }

    // Every clip in the store, most recently used first; the limit of a million only needs to
    // exceed what any test inserts.
    std::vector<Clip> all() {
        return read([](Connection& db) {
            return AppDatabase::plainListing(db, {}, ClipSort::lastUsed, 1'000'000);
        });
    }
    // Sorted so comparisons ignore listing order; a clip without text contributes an empty string.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const Clip& clip : all()) {
            out.push_back(clip.text.value_or(""));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::int64_t count(const std::string& sql) {
        // Gives -1 when the query yields no value, so it cannot be mistaken for a real count of 0.
        return read([&](Connection& db) { return db.fetchValue<std::int64_t>(sql).value_or(-1); });
    }
    // The full-text index's stored segments: unchanged exactly when nothing was written to it.
    std::string fullTextData() {
        return read([](Connection& db) {
            // Each shadow-table row becomes id:hex and all are concatenated, so any segment
            // written to the index changes the string.
            return db
                .fetchValue<std::string>(
                    "SELECT group_concat(id || ':' || hex(block)) FROM clips_fts_data")
                .value_or("");
        });
    }
    void expectFullTextIntact() {
        EXPECT_NO_THROW(write([](Connection& db) {
            // The FTS5 integrity-check command fails, and so the write throws, when the index
            // disagrees with what it should hold.
            db.execute("INSERT INTO clips_fts(clips_fts, rank) VALUES('integrity-check', 1)");
        }));
    }
    std::vector<std::int64_t> matching(const std::string& expression) {
        return read([&](Connection& db) {
            // Rowids come ascending, so results compare directly with sorted id vectors.
            return db.fetchAll(
                "SELECT rowid FROM clips_fts WHERE clips_fts MATCH ? ORDER BY rowid",
                [](const Row& row) { return row.get<std::int64_t>(0); }, expression);
        });
    }
};

TEST_F(ClipWrites, InsertStoresEveryFieldAndReadsItBack) {
    Clip clip;
    clip.createdAt = at(-5);
    clip.lastUsedAt = at(7);
    clip.kind = ClipKind::rtf;
    clip.sourceBundleID = "org.gnome.TextEditor";
    clip.sourceAppName = "Text Editor";
    clip.text = "Caf\u00E9 r\u00E9sum\u00E9";
    // The RTF bytes include a NUL and 0xFF, so the blob must round-trip byte for byte; the empty
    // ocrText must stay distinct from an absent one.
    clip.rtfData = std::vector<std::uint8_t>{'{', '\\', 'r', 't', 'f', 0, 0xFF};
    clip.url = "https://example.org/a";
    clip.imagePath = "Images/A.png";
    clip.thumbPath = "Thumbnails/A.png";
    clip.ocrText = "";
    clip.contentHash = std::string(64, 'a');
    clip.pinned = true;
    clip.dupCount = 3;
    clip.byteSize = 1234;
    const Clip stored = insert(clip);
    ASSERT_TRUE(stored.id);
    clip.id = stored.id;
    // The clip returned by insert equals the input apart from the assigned id, and a fresh fetch
    // returns the same.
    EXPECT_EQ(stored, clip);
    const auto back = read([&](Connection& db) { return AppDatabase::fetchClips(db, {*clip.id}); });
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], clip);
    // Diacritics are folded in the index.
    EXPECT_EQ(matching("resume"), std::vector<std::int64_t>{*clip.id});
}

TEST_F(ClipWrites, DatesAreStoredToTheMillisecond) {
    Clip clip = textClip("fine", at(0));
    // 1,999 microseconds past at(0): the stored text ends in .001, so sub-millisecond time is
    // truncated rather than rounded and reads back as at(1).
    clip.lastUsedAt += std::chrono::microseconds(1'999);
    const std::int64_t id = *insert(clip).id;
    const auto stored = read([&](Connection& db) {
        return db.fetchValue<std::string>("SELECT last_used_at FROM clips WHERE id = ?", id);
    });
    EXPECT_EQ(stored, "2023-11-14 22:13:20.001");
    // An integer 0 in created_at reads back as the epoch, Date{}.
    write([&](Connection& db) { db.execute("UPDATE clips SET created_at = 0 WHERE id = ?", id); });
    const auto back = read([&](Connection& db) { return AppDatabase::fetchClips(db, {id}); });
    EXPECT_EQ(back.at(0).lastUsedAt, at(1));
    EXPECT_EQ(back.at(0).createdAt, Date{});
}

TEST_F(ClipWrites, UniqueHashAndIdsThatAreNeverReused) {
    const Clip first = insert(textClip("one", at(0)));
    const Clip second = insert(textClip("two", at(1)));
    // Re-inserting text "one" collides with its stored content hash and fails with SQLite's
    // unique-constraint extended code.
    try {
        insert(textClip("one", at(2)));
        FAIL() << "a second clip with a stored hash was inserted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_UNIQUE) << error.what();
    }
    write([&](Connection& db) { return AppDatabase::deleteIDs(db, {*second.id}); });
    // After the highest id is deleted the next insert still gets a larger one, so an id is never
    // handed out twice.
    const Clip third = insert(textClip("three", at(3)));
    EXPECT_GT(*third.id, *second.id);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "three"}));
    (void)first;
}

TEST_F(ClipWrites, BumpDuplicateKeepsTheFirstCapture) {
    Clip clip = textClip("again", at(0));
    clip.pinned = true;
    clip.sourceAppName = "First App";
    clip.sourceBundleID = "first.app";
    const Clip stored = insert(clip);

    // An unknown hash returns nothing and changes nothing.
    EXPECT_FALSE(write(
        [](Connection& db) { return AppDatabase::bumpDuplicate(db, "no such hash", at(5)); }));
    const auto bumped = write([&](Connection& db) {
        return AppDatabase::bumpDuplicate(db, clip.contentHash, at(60'000));
    });
    ASSERT_TRUE(bumped);
    // A bump only moves lastUsedAt and raises dupCount to 2; pin state and source app stay as
    // first captured, and the index still maps the text to the same row.
    Clip expected = stored;
    expected.lastUsedAt = at(60'000);
    expected.dupCount = 2;
    EXPECT_EQ(*bumped, expected);
    EXPECT_EQ(all(), std::vector<Clip>{expected});
    EXPECT_EQ(matching("again"), std::vector<std::int64_t>{*stored.id});
    expectFullTextIntact();
}

TEST_F(ClipWrites, PinMarkUsedAndTheFullTextIndex) {
    const Clip a = insert(textClip("alpha", at(0)));
    const Clip b = insert(textClip("beta", at(1)));
    const std::string before = fullTextData();
    write([&](Connection& db) {
        // Unknown id 999, an empty list and unknown id 12345 are all accepted without error.
        AppDatabase::setPinned(db, {*a.id, *b.id, 999}, true);
        AppDatabase::setPinned(db, {}, false);
        AppDatabase::markUsed(db, *a.id, at(100));
        AppDatabase::markUsed(db, 12345, at(100));
    });
    EXPECT_EQ(fullTextData(), before) << "pin and last use must not touch the index";
    const auto clips = all();
    ASSERT_EQ(clips.size(), 2u);
    // a comes first because its last use, at(100), is now the latest.
    EXPECT_TRUE(clips[0].pinned && clips[1].pinned);
    EXPECT_EQ(clips[0].id, a.id);
    EXPECT_EQ(clips[0].lastUsedAt, at(100));

    // Setting the text to its current value still rewrites the full-text row.
    write([&](Connection& db) { db.execute("UPDATE clips SET text = text WHERE id = ?", *a.id); });
    EXPECT_NE(fullTextData(), before);
    expectFullTextIntact();
}

TEST_F(ClipWrites, DeletesReturnWhatWasDeleted) {
    const Clip a = insert(textClip("a", at(0)));
    const Clip b = insert(textClip("b", at(1)));
    Clip pinned = textClip("p", at(2));
    pinned.pinned = true;
    pinned = insert(pinned);
    const Clip c = insert(textClip("c", at(3)));
    write([&](Connection& db) {
        // An embedding tied to a, so the delete below can show that a clip's embeddings go with
        // it.
        db.execute(
            "INSERT INTO embeddings (clip_id, model_rev, dim, retrieval_vec) VALUES (?, 'r', 1, ?)",
            *a.id, Blob{0, 0, 128, 63});
    });

    // Empty input deletes nothing: an empty list from deleteClips, 0 from deleteIDs.
    EXPECT_TRUE(write([](Connection& db) { return AppDatabase::deleteClips(db, {}); }).empty());
    EXPECT_EQ(write([](Connection& db) { return AppDatabase::deleteIDs(db, {}); }), 0);
    const auto deleted = write([&](Connection& db) {
        // 4242 does not exist, so only a comes back.
        return AppDatabase::deleteClips(db, {*a.id, 4242});
    });
    EXPECT_EQ(deleted, std::vector<Clip>{a});
    EXPECT_EQ(count("SELECT count(*) FROM embeddings"), 0);
    EXPECT_TRUE(matching("a").empty());

    auto cleared = write([](Connection& db) { return AppDatabase::deleteUnpinned(db); });
    // deleteUnpinned returns b and c in no fixed order, so they are sorted by id before comparing;
    // the pinned clip stays.
    std::sort(cleared.begin(), cleared.end(),
              [](const Clip& x, const Clip& y) { return *x.id < *y.id; });
    EXPECT_EQ(cleared, (std::vector<Clip>{b, c}));
    EXPECT_EQ(all(), std::vector<Clip>{pinned});
    expectFullTextIntact();
}

TEST_F(ClipWrites, RestoreSkipsTakenIdsAndHashes) {
    const Clip a = insert(textClip("a", at(0)));
    const Clip b = insert(textClip("b", at(1)));
    const Clip c = insert(textClip("c", at(2)));
    const auto deleted = write([&](Connection& db) {
        return AppDatabase::deleteClips(db, {*a.id, *b.id, *c.id});
    });
    ASSERT_EQ(deleted.size(), 3u);
    // "b" is captured again after the delete.
    const Clip recaptured = insert(textClip("b", at(10)));

    // a and c return under their old ids; b's hash now belongs to recaptured, so the old b is
    // skipped and the four ids fetch three rows.
    write([&](Connection& db) { AppDatabase::restoreClips(db, deleted); });
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
    const auto restored = read([&](Connection& db) {
        return AppDatabase::fetchClips(db, {*a.id, *b.id, *c.id, *recaptured.id});
    });
    EXPECT_EQ(restored.size(), 3u);
    EXPECT_EQ(matching("a"), std::vector<std::int64_t>{*a.id});

    // Any other failure stops the call and restores nothing of it.
    Clip broken = textClip("broken", at(3));
    broken.id = 777;
    broken.groupID = 5;  // no such group
    Clip fine = textClip("fine", at(4));
    fine.id = 778;
    // fine is listed first, so it is handled before broken fails on its group; the throw discards
    // fine as well, leaving the three texts as they were.
    EXPECT_THROW(write([&](Connection& db) {
                     AppDatabase::restoreClips(db, {fine, broken});
                 }),
                 DatabaseError);
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
    expectFullTextIntact();
}

// Only paths stored as imagePath or thumbPath of some clip come back, whatever the clip's kind;
// A.png.tmp shows the match is exact, and "no image" is a text, not a path.
TEST_F(ClipWrites, ReferencedImagePathsAreThoseAClipNames) {
    Clip one = textClip("one", at(0));
    one.kind = ClipKind::image;
    one.imagePath = "Images/A.png";
    one.thumbPath = "Thumbnails/A.png";
    Clip two = textClip("two", at(1));
    two.kind = ClipKind::file;
    two.imagePath = "Images/A.png";
    Clip three = textClip("three", at(2));
    three.kind = ClipKind::image;
    three.thumbPath = "Thumbnails/only-a-thumb.png";
    insert(one);
    insert(two);
    insert(three);
    insert(textClip("no image", at(3)));
    // A file name is any bytes: quotes, brackets, a byte that is no UTF-8.
    const std::vector<std::string> asked = {
        "Images/A.png", "Thumbnails/A.png",       "Thumbnails/only-a-thumb.png",
        "Images/B.png", "Images/\"],[\"\xff.png", "Thumbnails/A.png.tmp",
        "no image"};
    EXPECT_EQ(
        read([&](Connection& db) { return AppDatabase::referencedImagePaths(db, asked); }),
        (std::set<std::string>{"Images/A.png", "Thumbnails/A.png", "Thumbnails/only-a-thumb.png"}));
    EXPECT_TRUE(
        read([](Connection& db) { return AppDatabase::referencedImagePaths(db, {}); }).empty());
}

TEST_F(ClipWrites, UnknownKindInARowIsADecodingError) {
    const Clip good = insert(textClip("good", at(0)));
    const Clip bad = insert(textClip("bad", at(1)));
    // Both a wrong-case kind and an unknown word must fail to decode.
    for (const char* kind : {"Text", "png"}) {
        write([&](Connection& db) {
            db.execute("UPDATE clips SET kind = ? WHERE id = ?", kind, *bad.id);
        });
        try {
            // Fetching good together with bad fails as a whole, and the message names the
            // offending kind.
            read([&](Connection& db) { return AppDatabase::fetchClips(db, {*good.id, *bad.id}); });
            FAIL() << "read a row of kind " << kind;
        } catch (const DatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("unknown kind \"") + kind),
                      std::string::npos)
                << error.what();
        }
        // A write transaction that meets it rolls back whole.
        EXPECT_THROW(write([&](Connection& db) { return AppDatabase::deleteUnpinned(db); }),
                     DatabaseError);
        // Both rows remain after the failed delete.
        EXPECT_EQ(count("SELECT count(*) FROM clips"), 2);
    }
    // After the loop bad still holds "png", yet good alone decodes, so only reading the bad row
    // itself fails.
    EXPECT_EQ(read([&](Connection& db) { return AppDatabase::fetchClips(db, {*good.id}); }),
              std::vector<Clip>{good});
}

TEST_F(ClipWrites, FullTextIndexStaysInStepUnderAMixedWorkload) {
    // A fixed seed, so every run replays the same 300 transactions.
    std::mt19937 random(7);
    const std::vector<std::string> words = {"apple",        "Banana", "cr\u00E8me", "delta",
                                            "\u6F22\u5B57", "echo",   "foxtrot",    "3.14"};
    auto phrase = [&] {
        std::string text;
        for (int i = 0; i < 6; ++i) {
            text += words[random() % words.size()] + " ";
        }
        return text;
    };
    std::vector<std::int64_t> ids;
    for (int round = 0; round < 300; ++round) {
        write([&](Connection& db) {
            Clip clip = textClip(phrase() + std::to_string(round), at(round));
            if (round % 3 == 0) {
                clip.ocrText = phrase();
            }
            if (round % 5 == 0) {
                clip.sourceAppName = "App " + std::to_string(round % 4);
            }
            ids.push_back(*AppDatabase::insertClip(db, clip).id);
            // ids keeps deleted ids too, so some operations target rows that no longer exist.
            const std::int64_t some = ids[random() % ids.size()];
            switch (random() % 6) {
                case 0:
                    AppDatabase::deleteIDs(db, {some});
                    break;
                case 1:
                    db.execute("UPDATE clips SET text = ?, url = ? WHERE id = ?", phrase(),
                               "https://x.org/" + std::to_string(round), some);
                    break;
                case 2:
                    db.execute("UPDATE clips SET ocr_text = NULL WHERE id = ?", some);
                    break;
                case 3:
                    AppDatabase::setPinned(db, {some}, true);
                    break;
                case 4:
                    // Bumps the clip just inserted in this same transaction, found by its content
                    // hash.
                    AppDatabase::bumpDuplicate(db, clip.contentHash, at(round + 1));
                    break;
                default:
                    AppDatabase::markUsed(db, some, at(round + 2));
                    break;
            }
        });
    }
    write([](Connection& db) {
        // Keeps at most 50 unpinned clips, so the index must also lose the rows of every clip
        // removed here.
        AppDatabase::applyRetention(db, Retention{std::nullopt, 50, std::nullopt});
    });
    expectFullTextIntact();
    // Every surviving clip is found by each of its own fields, and a query that reaches every
    // text finds exactly the survivors: no row of a removed clip stays behind in the index.
    const std::vector<Clip> survivors = all();
    ASSERT_EQ(static_cast<std::int64_t>(survivors.size()), count("SELECT count(*) FROM clips"));
    std::vector<std::int64_t> survivorIDs;
    for (const Clip& clip : survivors) {
        survivorIDs.push_back(*clip.id);
        const std::pair<const char*, std::optional<std::string>> fields[] = {
            {"text", clip.text},
            {"ocr_text", clip.ocrText},
            {"url", clip.url},
            {"source_app_name", clip.sourceAppName}};
        for (const auto& [column, value] : fields) {
            if (!value || value->empty()) {
                continue;
            }
            // A column filter with the whole value quoted as one phrase.
            const auto found = matching(std::string(column) + " : \"" + *value + "\"");
            EXPECT_TRUE(std::find(found.begin(), found.end(), *clip.id) != found.end())
                << "clip " << *clip.id << " not found by its " << column << " \"" << *value << "\"";
        }
    }
    std::sort(survivorIDs.begin(), survivorIDs.end());
    // Every text holds six words from the list, so one OR over all of them, in folded case and
    // without accents, must return exactly the surviving ids.
    EXPECT_EQ(matching("apple OR banana OR creme OR delta OR \u6F22\u5B57 OR echo OR foxtrot OR 3"),
              survivorIDs);
}

// --- Retention ---

class RetentionWalk : public ClipWrites {
  protected:
    // Unpinned clips, newest first: name, minutes ago, byte size.
    void addUnpinned(const std::string& name, std::int64_t minutesAgo, std::int64_t bytes = 10) {
        // The third argument is the byte size recorded for the clip.
        insert(textClip(name, clock.now() - std::chrono::minutes(minutesAgo), bytes));
    }
    void addPinned(const std::string& name, std::int64_t minutesAgo) {
        // Pinned clips are a million bytes each, so any byte budget that counted them would
        // condemn everything.
        Clip clip = textClip(name, clock.now() - std::chrono::minutes(minutesAgo), 1'000'000);
        clip.pinned = true;
        insert(clip);
    }
    std::vector<std::string> prune(const Retention& policy) {
        // Returns the texts of the removed clips, sorted, so expectations ignore removal order.
        auto removed =
            write([&](Connection& db) { return AppDatabase::applyRetention(db, policy); });
        std::vector<std::string> names;
        for (const Clip& clip : removed) {
            names.push_back(*clip.text);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::FakeClock clock;
};

TEST_F(RetentionWalk, NoLimitsRemoveNothing) {
    addUnpinned("a", 100'000);
    // A Retention with every limit absent removes even a clip 100,000 minutes old.
    EXPECT_TRUE(prune(Retention{}).empty());
    EXPECT_EQ(texts(), std::vector<std::string>{"a"});
}

TEST_F(RetentionWalk, CountKeepsTheNewestUnpinned) {
    addPinned("p1", 500);
    addUnpinned("new", 1);
    addUnpinned("mid", 2);
    addPinned("p2", 0);
    addUnpinned("old", 3);
    // Count 1 keeps only new, the newest unpinned clip; pinned p1 and p2 neither count toward the
    // limit nor go.
    EXPECT_EQ(prune({std::nullopt, 1, std::nullopt}), (std::vector<std::string>{"mid", "old"}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"new", "p1", "p2"}));
    // Zero is never built from the settings; passed anyway, it condemns every unpinned clip.
    EXPECT_EQ(prune({std::nullopt, 0, std::nullopt}), std::vector<std::string>{"new"});
}

TEST_F(RetentionWalk, ByteBudgetRemovesEverythingOlderOnceExceeded) {
    addPinned("pinned", 10);
    addUnpinned("sixty", 1, 60);
    addUnpinned("fifty", 2, 50);
    addUnpinned("ten", 3, 10);
    // Running totals 60, 110, 120: the last would fit alone but goes too.
    EXPECT_EQ(prune({std::nullopt, std::nullopt, 100}), (std::vector<std::string>{"fifty", "ten"}));
    // pinned survives although its million bytes alone exceed the budget.
    EXPECT_EQ(texts(), (std::vector<std::string>{"pinned", "sixty"}));
}

TEST_F(RetentionWalk, CutoffIsStrict) {
    test::MemoryUserDefaults defaults;
    // Builds the policy from settings with a one-day retention, reading the fake clock.
    CaptureSettings settings(defaults, clock);
    settings.setRetentionDays(1);
    const Date cutoff = *settings.retention().cutoff;
    insert(textClip("at cutoff", cutoff));
    insert(textClip("a millisecond older", cutoff - std::chrono::milliseconds(1)));
    addPinned("old pinned", 10 * 24 * 60);
    addUnpinned("recent", 5);
    // Only a clip strictly older than the cutoff goes: the one stored exactly at it stays.
    EXPECT_EQ(prune(settings.retention()), std::vector<std::string>{"a millisecond older"});
    // A day later the clock has moved the cut-off past both.
    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(prune(settings.retention()), (std::vector<std::string>{"at cutoff", "recent"}));
    EXPECT_EQ(texts(), std::vector<std::string>{"old pinned"});
}

TEST_F(RetentionWalk, LimitsCombine) {
    // c0 to c5 are 0 to 5 minutes old and 30 bytes each, and a clip goes once any limit condemns
    // it: count drops c4 and c5, bytes drop c3 onward as the total reaches 120, the date drops c5
    // at 300 seconds.
    for (int i = 0; i < 6; ++i) {
        addUnpinned("c" + std::to_string(i), i, 30);
    }
    // Count keeps four, bytes keep three (90), the date keeps clips of the last 4.5 minutes.
    EXPECT_EQ(prune({clock.now() - std::chrono::seconds(270), 4, 100}),
              (std::vector<std::string>{"c3", "c4", "c5"}));
}

TEST_F(RetentionWalk, RowWithAnUnreadableDateTakesNoPart) {
    addUnpinned("new", 1);
    addUnpinned("old", 2);
    write([](Connection& db) {
        db.execute("UPDATE clips SET last_used_at = 'yesterday' WHERE text = 'new'");
    });
    // new's date cannot be read, so it neither counts nor goes; old becomes the newest readable
    // clip and count 1 keeps it.
    EXPECT_EQ(prune({std::nullopt, 1, std::nullopt}), std::vector<std::string>{});
    EXPECT_EQ(count("SELECT count(*) FROM clips"), 2);
}

// A cutoff alone is answered from the index on last use rather than by the
// walk; both must condemn the same clips, whatever form a date was stored in.
TEST_F(RetentionWalk, ACutoffAloneJudgesEveryStoredDateAsTheWalkDoes) {
    using std::chrono::milliseconds;
    // The stored instant; the cases place values of each SQLite storage class around it.
    const Date floor = Date(std::chrono::seconds(1'700'000'000));
    // Half a millisecond past a stored instant, as the settings' clock makes it.
    const Date cutoff = floor + std::chrono::microseconds(500);
    // Date-only and minute-only prefixes of the formatted instant, both earlier than cutoff.
    const std::string day = formatDate(floor).substr(0, 10);
    const std::string minute = formatDate(floor).substr(0, 16);
    const auto blob = [](const std::string& text) { return Blob(text.begin(), text.end()); };
    struct Case {
        std::string name;
        std::variant<std::string, double, std::int64_t, Blob> stored;
        bool pinned;
    };
    const std::vector<Case> cases = {
        {"same millisecond", formatDate(floor), false},
        {"a millisecond later", formatDate(floor + milliseconds(1)), false},
        {"that day", day, false},
        {"the next day", formatDate(floor + std::chrono::hours(24)).substr(0, 10), false},
        {"that minute", minute, false},
        {"seconds before", 1'699'999'999.25, false},
        {"seconds after", std::int64_t{1'700'000'001}, false},
        {"a blob before", blob(formatDate(floor - milliseconds(5))), false},
        {"a blob after", blob(formatDate(floor + milliseconds(5))), false},
        {"words", std::string("yesterday"), false},
        {"no such month", std::string("1999-13-01"), false},
        {"pinned long ago", formatDate(floor - std::chrono::hours(1000)), true},
    };
    // Empties the table and re-inserts every case, then overwrites last_used_at with the raw value
    // bound as text, real, integer or blob, so both runs start alike.
    const auto store = [&] {
        write([](Connection& db) { db.execute("DELETE FROM clips"); });
        for (const Case& c : cases) {
            Clip clip = textClip(c.name, floor);
            clip.pinned = c.pinned;
            const auto id = *insert(clip).id;
            write([&](Connection& db) {
                std::visit(
                    [&](const auto& value) {
                        db.execute("UPDATE clips SET last_used_at = ? WHERE id = ?", value, id);
                    },
                    c.stored);
            });
        }
    };
    // Removed are the values before the cutoff, blobs read as date text; later values, unreadable
    // text and the pinned clip stay.
    const std::vector<std::string> expected = {"a blob before", "same millisecond",
                                               "seconds before", "that day", "that minute"};
    store();
    EXPECT_EQ(prune({cutoff, std::nullopt, std::nullopt}), expected);
    // A budget no history reaches sends the same policy through the walk.
    store();
    EXPECT_EQ(prune({cutoff, std::nullopt, std::numeric_limits<std::int64_t>::max()}), expected);
}

}  // namespace
}  // namespace quillark
