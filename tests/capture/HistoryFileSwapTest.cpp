// The history file swapped under a running store: the open database would
// go on writing into a file nobody finds again, or through a link or FIFO
// into one that is not ours; the store refuses instead and says why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "capture/ClipCaptureService.h"
#include "capture/OrphanImageSweep.h"
#include "capture/StoreProblem.h"
#include "db/DatabaseError.h"
#include "db/FileIdentity.h"
#include "fakes/ManualExecutor.h"
#include "fakes/MemoryLog.h"
#include "platform/linux/system/QtImageCodec.h"
#include "store/HistoryFileMoved.h"
#include "store/StoreTestSupport.h"
#include "support/ActingAsNobody.h"
#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

class HistoryFileSwap : public ::testing::Test {
  protected:
    HistoryFileSwap() { fs::create_directories(folder); }

    // Captures `text` on the service's actor and hands back how it went.
    ClipCaptureService::Outcome capture(ClipCaptureService& service, const char* text) {
        auto stored = service.capture(CapturedContent::makeText(text), {}, now);
        actor.runAll();
        return stored.get();
    }

    static std::vector<std::string> texts(DatabasePool& pool) {
        return pool.read([](Connection& db) {
            return db.fetchAll("SELECT text FROM clips ORDER BY id",
                               [](const Row& row) { return row.get<std::string>(0); });
        });
    }

    // A history holding "before" that only its owner (root) may write, in
    // folders anyone may enter and write; returns the clip's id.
    std::int64_t makeReadOnlyHistory() {
        std::int64_t id = 0;
        {
            AppDatabase database(folder);
            ClipCaptureService service(database,
                                       ImageStore(folder, std::make_shared<QtImageCodec>()), actor);
            id = capture(service, "before").clip.id.value_or(0);
        }
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        for (const fs::path& open : {dir.path(), folder}) {
            fs::permissions(open, fs::perms::all);
        }
        return id;
    }

    // A copy fails: the history file can't be written.
    void expectReadOnly(ClipCaptureService& service) {
        try {
            capture(service, "refused");
            ADD_FAILURE() << "stored into a file it may not write";
        } catch (...) {
            EXPECT_EQ(storeProblemOf(std::current_exception()), StoreProblem::readOnly);
        }
    }

    test::TempDir dir;
    const fs::path folder = dir.path() / "Quillark";
    const fs::path file = folder / "quillark.sqlite";
    const fs::path kept = dir.path() / "elsewhere.sqlite";
    test::ManualExecutor actor;
    const Date now = Date(std::chrono::seconds(1'700'000'000));
};

// The history file deleted with its folder, or moved away: the path names
// nothing, so the next copy starts a fresh history there instead of going
// into the old file nobody finds again.
TEST_F(HistoryFileSwap, ACopyStartsAFreshHistoryWhereTheFileIsGone) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& file, const fs::path& kept)>
            remove;
    };
    const std::vector<Case> cases{
        {"the data folder deleted",
         [](const fs::path& folder, const fs::path&, const fs::path&) { fs::remove_all(folder); }},
        {"the file moved away", [](const fs::path&, const fs::path& file,
                                   const fs::path& kept) { fs::rename(file, kept); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove(kept);
        fs::create_directories(folder);
        std::int64_t lastOldId = 0;
        {
            AppDatabase database(folder);
            ClipCaptureService service(database,
                                       ImageStore(folder, std::make_shared<QtImageCodec>()), actor);
            capture(service, "before");
            lastOldId = capture(service, "before too").clip.id.value_or(0);

            c.remove(folder, file, kept);
            const auto after = capture(service, "after");
            EXPECT_EQ(after.kind, ClipCaptureService::OutcomeKind::inserted);
            // Ids go on, so none of the old file's names another clip.
            EXPECT_GT(after.clip.id.value_or(0), lastOldId);
            EXPECT_EQ(texts(database.writer()), std::vector<std::string>{"after"});
            EXPECT_EQ(FileIdentity::kindAt(file.string()), FileIdentity::Kind::regular);
            if (!fs::exists(kept)) {  // made again as at the first start
                EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
            }
            EXPECT_TRUE(database.ensureFileAtPath());
        }
        // As the next start finds them: the new history at the path, and the
        // moved file whole, with the copies that were only in its log.
        AppDatabase reopened(folder);
        EXPECT_EQ(texts(reopened.writer()), std::vector<std::string>{"after"});
        if (fs::exists(kept)) {
            DatabasePool moved(kept.string());
            EXPECT_EQ(texts(moved), (std::vector<std::string>{"before", "before too"}));
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
                << entry.path();
        }
    }
}

// The history file moved away while a read of an earlier state goes on: the
// copies stored after that state are still only in the log, which stays at
// the path. No fresh history, which would remove that log, is started until
// the read ends; the copy waits meanwhile, the log says why once, and the
// moved file keeps every copy and stays whole.
TEST_F(HistoryFileSwap, AFileMovedAwayDuringAReadKeepsItsLastCopiesAndTheFreshOneWaits) {
    using namespace std::chrono_literals;
    test::MemoryLog log;
    {
        // A short wait for the read, for the test's speed alone.
        AppDatabase database(folder, DatabasePool::Options{.busyTimeout = 50ms},
                             Logger(log, LogCategory::capture));
        ClipCaptureService service(database, ImageStore(folder, std::make_shared<QtImageCodec>()),
                                   actor);
        capture(service, "before");
        std::promise<void> inRead;
        std::promise<void> finish;
        std::thread reader([&] {
            database.writer().read([&](Connection& db) {
                EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM clips"), 1);
                inRead.set_value();
                finish.get_future().wait();
            });
        });
        inRead.get_future().wait();
        capture(service, "before too");
        fs::rename(file, kept);

        EXPECT_THROW(capture(service, "after"), HistoryFileMoved);
        EXPECT_FALSE(database.ensureFileAtPath());
        EXPECT_EQ(FileIdentity::kindAt(file.string()), FileIdentity::Kind::none);
        EXPECT_TRUE(fs::exists(file.string() + "-wal"));
        int errors = 0;
        for (const LogEntry& entry : log.entries()) {
            errors += entry.level == LogLevel::error;
        }
        EXPECT_EQ(errors, 1) << "one line for the two looks";
        EXPECT_TRUE(log.contains(LogLevel::error, "a read of it is still going on"));

        finish.set_value();
        reader.join();
        const auto after = capture(service, "after");
        EXPECT_EQ(after.kind, ClipCaptureService::OutcomeKind::inserted);
        EXPECT_EQ(texts(database.writer()), std::vector<std::string>{"after"});
        EXPECT_TRUE(log.contains(LogLevel::info, "Started a new history file"));
    }
    DatabasePool moved(kept.string());
    EXPECT_EQ(moved.read([](Connection& db) {
        return db.fetchValue<std::string>("PRAGMA integrity_check");
    }),
              "ok");
    EXPECT_EQ(texts(moved), (std::vector<std::string>{"before", "before too"}));
}

// Another writer of the app (the indexer, text recognition, a delete) writes
// while a fresh history is being started, just after the old file took in its
// log: the write waits for the new file and lands there, rather than going
// into the old log about to be removed, which would lose it with the moved
// file. The hooks let the write go at that moment and tell when it waits.
TEST_F(HistoryFileSwap, AWriteRacingTheFreshStartIsKeptInOneOfTheFiles) {
    {
        AppDatabase database(folder);
        ClipCaptureService service(database, ImageStore(folder, std::make_shared<QtImageCodec>()),
                                   actor);
        capture(service, "before");
        fs::rename(file, kept);

        std::mutex mutex;
        std::condition_variable changed;
        bool waiting = false;
        bool written = false;
        const auto mark = [&](bool& flag) {
            {
                std::lock_guard lock(mutex);
                flag = true;
            }
            changed.notify_all();
        };
        database.writer().setWaitingForWriterHook([&] { mark(waiting); });
        std::thread racer;
        database.setFreshStartHook([&] {
            racer = std::thread([&] {
                Clip clip;
                clip.createdAt = now;
                clip.lastUsedAt = now;
                clip.kind = ClipKind::text;
                clip.text = "racing";
                clip.contentHash = "hash:racing";
                database.writer().write([&](Connection& db) { AppDatabase::insertClip(db, clip); });
                mark(written);
            });
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return waiting || written; });
        });
        EXPECT_TRUE(database.ensureFileAtPath());
        racer.join();
        EXPECT_TRUE(written);
    }
    AppDatabase reopened(folder);
    DatabasePool moved(kept.string());
    std::vector<std::string> both = texts(moved);
    const std::vector<std::string> fresh = texts(reopened.writer());
    both.insert(both.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(both, (std::vector<std::string>{"before", "racing"}));
    EXPECT_EQ(moved.read([](Connection& db) {
        return db.fetchValue<std::string>("PRAGMA integrity_check");
    }),
              "ok");
}

// A history file that could only be read at the start (restored from a
// backup with another owner), then moved away while the app runs. A write
// of another part of the app (a pin, a vector) fails and makes no file at
// the path; the writer never wrote into the log left there, which holds
// nothing, so the next copy starts a fresh, writable history, as for a
// writable file, and the moved file stays whole.
TEST_F(HistoryFileSwap, AReadOnlyHistoryMovedAwayGivesWayToAFreshWritableOne) {
    const std::int64_t lastOldId = makeReadOnlyHistory();
    test::MemoryLog log;
    {
        test::ActingAsNobody nobody;
        AppDatabase database(folder, DatabasePool::Options{}, Logger(log, LogCategory::capture));
        ClipCaptureService service(database, ImageStore(folder, std::make_shared<QtImageCodec>()),
                                   actor);
        expectReadOnly(service);
        fs::rename(file, kept);
        EXPECT_THROW(database.writer().write(
                         [](Connection& db) { db.execute("UPDATE clips SET pinned = 1"); }),
                     DatabaseError);
        EXPECT_EQ(FileIdentity::kindAt(file.string()), FileIdentity::Kind::none)
            << "a write made a file at the path";

        const auto after = capture(service, "after");
        EXPECT_EQ(after.kind, ClipCaptureService::OutcomeKind::inserted);
        EXPECT_GT(after.clip.id.value_or(0), lastOldId);
        EXPECT_EQ(texts(database.writer()), std::vector<std::string>{"after"});
        EXPECT_TRUE(log.contains(LogLevel::info, "Started a new history file"));
        EXPECT_FALSE(log.contains(LogLevel::error, "Could not start a new history file"));
    }
    AppDatabase reopened(folder);
    EXPECT_EQ(texts(reopened.writer()), std::vector<std::string>{"after"});
    DatabasePool moved(kept.string());
    EXPECT_EQ(texts(moved), std::vector<std::string>{"before"});
}

// The same, but another program that may write the file (its owner) left a
// change in its log, which a writer that can only read can't put into the
// file: no fresh history is started, which would remove that log; copies
// wait, and the log line gives that reason, not a read going on. Put back,
// the file shows the change.
TEST_F(HistoryFileSwap, AReadOnlyHistoryMovedAwayKeepsAnotherProgramsChangeInItsLog) {
    makeReadOnlyHistory();
    test::MemoryLog log;
    std::optional<test::ActingAsNobody> nobody(std::in_place);
    AppDatabase database(folder, DatabasePool::Options{}, Logger(log, LogCategory::capture));
    ClipCaptureService service(database, ImageStore(folder, std::make_shared<QtImageCodec>()),
                               actor);
    nobody.reset();
    DatabasePool owner(file.string());  // open on, so its change stays in the log
    owner.write([](Connection& db) {
        db.execute(
            "INSERT INTO clips (created_at, last_used_at, kind, text, content_hash) VALUES "
            "('2026-01-02 03:04:05.000', '2026-01-02 03:04:05.000', 'text', "
            "'by another program', 'hash:other')");
    });
    nobody.emplace();
    expectReadOnly(service);
    fs::rename(file, kept);

    EXPECT_THROW(capture(service, "after"), HistoryFileMoved);
    EXPECT_FALSE(database.ensureFileAtPath());
    EXPECT_EQ(FileIdentity::kindAt(file.string()), FileIdentity::Kind::none);
    EXPECT_TRUE(log.contains(LogLevel::error, "could only be read"));
    EXPECT_FALSE(log.contains(LogLevel::error, "a read of it is still going on"));
    EXPECT_FALSE(log.contains(LogLevel::info, "Started a new history file"));

    fs::rename(kept, file);
    EXPECT_TRUE(database.ensureFileAtPath());
    EXPECT_EQ(texts(database.writer()), (std::vector<std::string>{"before", "by another program"}));
}

// The history file moved away, its pictures left in the data folder, and a
// fresh history started in its place: the next start's sweep of unused image
// files keeps the pictures only the moved file names, so its image clips
// still have them when it is put back; a picture the fresh history left
// unnamed (a crash while storing a copy) still goes.
TEST_F(HistoryFileSwap, TheSweepKeepsThePicturesOfAHistoryMovedAway) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::system_clock::now();
    const auto fileNow = fs::file_time_type::clock::now();
    const ImageStore store(folder, std::make_shared<QtImageCodec>());
    const HeldImageFiles held;
    const auto sweepAtStart = [&] {
        AppDatabase database(folder);
        ClipCaptureService service(database, store, actor);
        auto cutoff = service.orphanCutoff();
        actor.runAll();
        OrphanImageSweep::run(database, store, held, cutoff.get());
    };
    Clip picture;
    {
        AppDatabase database(folder);
        test::startHistoryAt(database, now - 3h);
        ClipCaptureService service(database, store, actor);
        const std::string png = test::encodeImage(16, 16);
        auto stored = service.capture(
            CapturedContent::makeImage(std::vector<std::uint8_t>(png.begin(), png.end())), {}, now);
        actor.runAll();
        picture = stored.get().clip;
        ASSERT_TRUE(picture.imagePath && picture.thumbPath);
        // Saved long before the grace period of a relaunch.
        for (const std::string& path : {*picture.imagePath, *picture.thumbPath}) {
            fs::last_write_time(store.fileURL(path), fileNow - 2h);
        }
        fs::rename(file, kept);
        EXPECT_EQ(capture(service, "after").kind, ClipCaptureService::OutcomeKind::inserted);
    }
    {
        // The fresh history in use for an hour, and the crash's picture.
        AppDatabase database(folder);
        test::startHistoryAt(database, now - 1h);
    }
    const fs::path crashed = folder / "Images" / "crashed.png";
    std::ofstream(crashed) << "x";
    fs::last_write_time(crashed, fileNow - 30min);

    sweepAtStart();
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_TRUE(fs::exists(store.fileURL(*picture.imagePath)));
    EXPECT_TRUE(fs::exists(store.fileURL(*picture.thumbPath)));

    // Put back, and started on: its image clip has its picture.
    fs::remove(file);
    fs::rename(kept, file);
    sweepAtStart();
    AppDatabase back(folder);
    const auto clips = back.writer().read([](Connection& db) {
        return db.fetchAll("SELECT image_path, thumb_path FROM clips WHERE kind = 'image'",
                           [](const Row& row) {
                               return std::pair(row.get<std::string>(0), row.get<std::string>(1));
                           });
    });
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], std::pair(*picture.imagePath, *picture.thumbPath));
    EXPECT_TRUE(store.hasFile(clips[0].first));
    EXPECT_TRUE(store.hasFile(clips[0].second));
}

// A history of an earlier build, which recorded no start, updated: the
// start recorded then must not make the pictures it named before the update
// safe from every later sweep. An image clip of it deleted with its files
// kept for an undo, or whose files a quit left behind, loses them at the
// next start; one put back by the undo keeps them.
TEST_F(HistoryFileSwap, TheSweepRemovesThePicturesOfAnUpdatedHistorysDeletedClips) {
    using namespace std::chrono_literals;
    const auto fileNow = fs::file_time_type::clock::now();
    const ImageStore store(folder, std::make_shared<QtImageCodec>());
    std::vector<Clip> pictures;
    {
        AppDatabase database(folder);
        ClipCaptureService service(database, store, actor);
        for (const int size : {16, 24}) {
            const std::string png = test::encodeImage(size, size);
            auto stored = service.capture(
                CapturedContent::makeImage(std::vector<std::uint8_t>(png.begin(), png.end())), {},
                now);
            actor.runAll();
            pictures.push_back(stored.get().clip);
            ASSERT_TRUE(pictures.back().imagePath && pictures.back().thumbPath);
            // Saved by the earlier build, long before the grace period of a relaunch.
            for (const std::string& path :
                 {*pictures.back().imagePath, *pictures.back().thumbPath}) {
                fs::last_write_time(store.fileURL(path), fileNow - 2h);
            }
        }
        // As the earlier build left it: no record of its start.
        database.writer().write([](Connection& db) {
            db.execute("DROP TABLE history_file");
            db.execute("DELETE FROM db_migrations WHERE identifier = 'v7'");
        });
    }
    {
        // The update's first run: both clips deleted with their files kept
        // for an undo, the second one put back.
        AppDatabase database(folder);
        HeldImageFiles held;
        const auto deleted = database.writer().write([&](Connection& db) {
            auto clips = AppDatabase::deleteClips(db, {*pictures[0].id, *pictures[1].id});
            held.hold(clips);
            return clips;
        });
        ASSERT_EQ(deleted.size(), 2u);
        database.writer().write([&](Connection& db) {
            AppDatabase::restoreClips(
                db, {*std::find_if(deleted.begin(), deleted.end(),
                                   [&](const Clip& c) { return c.id == pictures[1].id; })});
        });
    }
    {
        AppDatabase database(folder);
        ClipCaptureService service(database, store, actor);
        auto cutoff = service.orphanCutoff();
        actor.runAll();
        OrphanImageSweep::run(database, store, HeldImageFiles(), cutoff.get());
        // The records end with the files, or once a clip names them again.
        EXPECT_EQ(database.writer().read(&AppDatabase::allDeletedClipFiles),
                  std::vector<std::string>{});
    }
    EXPECT_FALSE(store.hasFile(pictures[0].imagePath));
    EXPECT_FALSE(store.hasFile(pictures[0].thumbPath));
    EXPECT_TRUE(store.hasFile(pictures[1].imagePath));
    EXPECT_TRUE(store.hasFile(pictures[1].thumbPath));
}

// Something else put at the path is never written into: the copy waits and
// says why, and goes in once the history file is back.
TEST_F(HistoryFileSwap, ACopyIsNotStoredWhileAnotherFileIsAtThePath) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& kept)> swap;
    };
    const std::vector<Case> cases{
        {"a copy of itself",
         [](const fs::path& file, const fs::path& kept) {
             fs::rename(file, kept);
             fs::copy_file(kept, file);
         }},
        {"a link to the moved file",
         [](const fs::path& file, const fs::path& kept) {
             fs::rename(file, kept);
             fs::create_symlink(kept, file);
         }},
        {"a FIFO",
         [](const fs::path& file, const fs::path& kept) {
             fs::rename(file, kept);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        AppDatabase database(folder);
        ClipCaptureService service(database, ImageStore(folder, std::make_shared<QtImageCodec>()),
                                   actor);
        capture(service, "before");

        c.swap(file, kept);
        try {
            capture(service, "after");
            FAIL() << "stored into a file that is no longer the history";
        } catch (const HistoryFileMoved&) {
            EXPECT_EQ(storeProblemOf(std::current_exception()), StoreProblem::moved);
        }
        EXPECT_FALSE(database.ensureFileAtPath());
        // Put back where it was, the history takes copies again.
        fs::remove(file);
        fs::rename(kept, file);
        EXPECT_NO_THROW(capture(service, "back"));
        EXPECT_EQ(texts(database.writer()), (std::vector<std::string>{"before", "back"}));
    }
}

// Something put at the history's path before the start is never opened: a
// link would send the clips into a file we never made, a FIFO would hang the
// first read.
TEST(HistoryFileAtStart, ALinkOrFifoAtTheHistoryPathIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& target)> put;
        const char* said;
    };
    const std::vector<Case> cases{
        {"a link to a history elsewhere",
         [](const fs::path& file, const fs::path& target) { fs::create_symlink(target, file); },
         "symbolic link"},
        {"a dangling link",
         [](const fs::path& file, const fs::path&) { fs::create_symlink("/nonexistent/x", file); },
         "symbolic link"},
        {"a FIFO",
         [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path folder = dir.path() / "Quillark";
        fs::create_directories(folder);
        { AppDatabase elsewhere(dir.path()); }
        const fs::path target = dir.path() / "quillark.sqlite";
        const auto targetTime = fs::last_write_time(target);
        c.put(folder / "quillark.sqlite", target);
        try {
            AppDatabase database(folder);
            FAIL() << "opened";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::last_write_time(target), targetTime);
        EXPECT_FALSE(fs::exists("/nonexistent/x"));
    }
}

}  // namespace
}  // namespace quillark
