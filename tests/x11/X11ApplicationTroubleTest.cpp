// The built application, as its own process, when the disk or the desktop
// misbehaves around it: it goes on, says why, and keeps what it stored.
#include <signal.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "X11Support.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "store/AppDatabase.h"
#include "store/StoreTestSupport.h"
#include "support/OtherProgram.h"

namespace quillark {
namespace {

using test::Child;
using test::waitUntil;

std::filesystem::path databaseFile() {
    return AppDatabase::defaultDirectory() / std::string(AppDatabase::fileName);
}

// The stored texts, oldest first, read as another program reads the file.
std::vector<std::string> storedTexts() {
    std::vector<std::string> texts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT text FROM clips ORDER BY id", -1, &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            texts.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return texts;
}

void startWithOneClip(const std::string& text) {
    QSettingsUserDefaults defaults;
    defaults.set("onboarded", true);
    AppDatabase database(AppDatabase::defaultDirectory());
    database.writer().write([](Connection& db) { db.execute("DELETE FROM clips"); });
    test::insert(database,
                 test::textClip(text, std::chrono::time_point_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now())));
}

// The application with its log in its output, run by a shell that first
// sets `limits` ("ulimit -f 2048").
std::unique_ptr<Child> startApplication(const QString& limits = {}) {
    return std::make_unique<Child>(
        "bash", QStringList{"-c", limits + "\nexec \"$0\"", QUILLARK_EXECUTABLE}, QByteArray(),
        true, QProcessEnvironment(), QProcess::MergedChannels);
}

// A copy past the user's file-size limit (ulimit -f) makes the write fail
// rather than end the application: the copy is not stored, the log says so,
// and what was stored before stays.
TEST(X11ApplicationTrouble, ACopyPastTheFileSizeLimitWaitsAndTheApplicationRunsOn) {
    startWithOneClip("stored before");
    const auto app = startApplication("ulimit -f 2048");
    ASSERT_TRUE(waitUntil([&] { return app->output().contains("Capture started"); }))
        << app->output().toStdString();

    const QByteArray large(4 * 1024 * 1024, 'x');
    Child copy("xclip", {"-quiet", "-selection", "clipboard", "-i"}, large);
    ASSERT_TRUE(waitUntil(
        [&] { return app->finished() || app->output().contains("Could not store clip"); }));
    EXPECT_FALSE(app->finished()) << app->output().toStdString();
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"stored before"});
}

// A signal to end (a session ending, `kill`) quits as the tray menu's Quit
// does: a copy that waited for another try, because another program held the
// history a moment ago, is stored before the process ends.
TEST(X11ApplicationTrouble, ASignalToEndQuitsAndStoresTheCopyThatWaited) {
    startWithOneClip("stored before");
    const auto app = startApplication();
    ASSERT_TRUE(waitUntil([&] { return app->output().contains("Capture started"); }))
        << app->output().toStdString();

    test::OtherProgram backup(databaseFile());
    ASSERT_EQ(backup.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    Child copy("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "copied before the signal");
    ASSERT_TRUE(waitUntil([&] { return app->output().contains("Could not store clip"); }))
        << app->output().toStdString();
    // Free again, but the copy waits a second before its next try.
    ASSERT_EQ(backup.exec("COMMIT"), SQLITE_OK);
    ASSERT_EQ(::kill(static_cast<pid_t>(app->pid()), SIGTERM), 0);

    ASSERT_TRUE(waitUntil([&] { return app->finished(); })) << app->output().toStdString();
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(app->output().contains("Asked to end by signal")) << app->output().toStdString();
    EXPECT_EQ(storedTexts(),
              (std::vector<std::string>{"stored before", "copied before the signal"}));
}

// Asked to end again and again while it ends (Ctrl+C pressed twice, a
// session manager that asks once more): the one quit under way ends the
// application, which is never cut short by a later signal.
TEST(X11ApplicationTrouble, SignalsToEndDuringTheQuitDoNotCutItShort) {
    startWithOneClip("stored before");
    const auto app = startApplication();
    ASSERT_TRUE(waitUntil([&] { return app->output().contains("Capture started"); }))
        << app->output().toStdString();
    Child copy("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "copied before the signals");
    ASSERT_TRUE(waitUntil([&] { return storedTexts().size() == 2; }));

    // Through a descriptor of the process, so no signal can reach a later
    // process that got its id.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, app->pid(), 0));
    ASSERT_GE(process, 0);
    std::atomic<bool> ended{false};
    std::thread asker([&] {
        const int endings[] = {SIGTERM, SIGINT, SIGHUP};
        for (int i = 0; !ended && i < 20000; ++i) {
            if (::syscall(SYS_pidfd_send_signal, process, endings[i % 3], nullptr, 0) != 0) {
                break;  // it has ended
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const bool finished = waitUntil([&] { return app->finished(); });
    ended = true;
    asker.join();
    ::close(process);
    ASSERT_TRUE(finished) << app->output().toStdString();
    EXPECT_TRUE(app->exitedNormally()) << app->output().toStdString();
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_EQ(storedTexts(),
              (std::vector<std::string>{"stored before", "copied before the signals"}));
}

// An X server of the test's own, to end under the application.
class PrivateDisplay {
  public:
    PrivateDisplay() : server_("Xvfb", {"-displayfd", "1", "-nolisten", "tcp"}) {
        waitUntil([&] { return server_.output().contains('\n') || server_.finished(); });
        name_ = ":" + QString::fromLatin1(server_.output().trimmed());
    }
    // The environment of a program on this display.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", name_);
        return environment;
    }
    void end() { server_.stop(); }

  private:
    Child server_;
    QString name_;
};

// The X server goes away (the session ended, the server crashed) while a
// copy the application already took waits to be stored: it is stored before
// the process ends, and the log says what happened.
TEST(X11ApplicationTrouble, ACopyTakenBeforeTheXServerWentAwayIsStored) {
    startWithOneClip("stored before");
    PrivateDisplay display;
    Child app(QUILLARK_EXECUTABLE, {}, {}, true, display.environment(), QProcess::MergedChannels);
    ASSERT_TRUE(waitUntil([&] { return app.output().contains("Capture started"); }))
        << app.output().toStdString();

    // Held by another program a moment, the history makes the copy wait for
    // its next try, a second later; the display goes first. Freed only after
    // the display went, the history would have to be free again within the
    // application's bound on ending, a race with the test's own pace.
    test::OtherProgram backup(databaseFile());
    ASSERT_EQ(backup.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    Child copy("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "copied at the last moment",
               true, display.environment());
    ASSERT_TRUE(waitUntil([&] { return app.output().contains("Could not store clip"); }))
        << app.output().toStdString();
    ASSERT_EQ(backup.exec("COMMIT"), SQLITE_OK);
    display.end();

    ASSERT_TRUE(waitUntil([&] { return app.finished(); })) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("The connection to the X server broke"))
        << app.output().toStdString();
    EXPECT_EQ(storedTexts(),
              (std::vector<std::string>{"stored before", "copied at the last moment"}))
        << app.output().toStdString();
}

// The history stays locked by another program (a backup, a sync tool) while
// the application ends with a copy waiting: the bound on ending cuts the last
// try short, and the process says how many copies it lost and ends as a
// failure, whichever way it was asked to end.
TEST(X11ApplicationTrouble, ACopyCutShortByTheBoundOnEndingIsReportedAsLost) {
    const std::vector<std::pair<const char*, std::function<void(Child&, PrivateDisplay&)>>>
        endings = {
            {"signal",
             [](Child& app, PrivateDisplay&) {
                 ASSERT_EQ(::kill(static_cast<pid_t>(app.pid()), SIGTERM), 0);
             }},
            {"display gone", [](Child&, PrivateDisplay& display) { display.end(); }},
        };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        startWithOneClip("stored before");
        PrivateDisplay display;
        Child app(QUILLARK_EXECUTABLE, {}, {}, true, display.environment(),
                  QProcess::MergedChannels);
        ASSERT_TRUE(waitUntil([&] { return app.output().contains("Capture started"); }))
            << app.output().toStdString();
        test::OtherProgram backup(databaseFile());
        ASSERT_EQ(backup.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        Child copy("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "copied while locked",
                   true, display.environment());
        ASSERT_TRUE(waitUntil([&] { return app.output().contains("Could not store clip"); }))
            << app.output().toStdString();

        end(app, display);
        ASSERT_TRUE(waitUntil([&] { return app.finished(); })) << app.output().toStdString();
        EXPECT_TRUE(app.output().contains("Quitting took longer")) << app.output().toStdString();
        EXPECT_TRUE(app.output().contains("Ending with 1 copies not saved"))
            << app.output().toStdString();
        EXPECT_TRUE(app.exitedNormally()) << app.output().toStdString();
        EXPECT_NE(app.exitCode(), 0) << app.output().toStdString();
        ASSERT_EQ(backup.exec("COMMIT"), SQLITE_OK);
        EXPECT_EQ(storedTexts(), std::vector<std::string>{"stored before"});
    }
}

// A copy the history refuses at once (another file stands at its path, or
// the disk is full) while the application is asked to end: the quit ends in
// time, but says the copy was lost and ends as a failure.
TEST(X11ApplicationTrouble, ACopyTheHistoryRefusesWhenQuittingIsReportedAsLost) {
    struct Case {
        const char* name;
        QString limits;
        std::function<void()> trouble;
        QByteArray copy;
    };
    const std::vector<Case> cases = {
        {"another file at the history's path",
         {},
         [] {
             const auto file = databaseFile();
             const auto other = file.string() + ".other";
             std::filesystem::copy_file(file, other);
             std::filesystem::rename(other, file);
         },
         "copied after the swap"},
        {"the disk full", "ulimit -f 2048", [] {}, QByteArray(4 * 1024 * 1024, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWithOneClip("stored before");
        const auto app = startApplication(c.limits);
        ASSERT_TRUE(waitUntil([&] { return app->output().contains("Capture started"); }))
            << app->output().toStdString();
        c.trouble();
        Child copy("xclip", {"-quiet", "-selection", "clipboard", "-i"}, c.copy);
        ASSERT_TRUE(waitUntil([&] { return app->output().contains("Could not store clip"); }))
            << app->output().toStdString();

        ASSERT_EQ(::kill(static_cast<pid_t>(app->pid()), SIGTERM), 0);
        ASSERT_TRUE(waitUntil([&] { return app->finished(); })) << app->output().toStdString();
        EXPECT_TRUE(app->exitedNormally()) << app->output().toStdString();
        EXPECT_EQ(app->exitCode(), 1) << app->output().toStdString();
        EXPECT_TRUE(app->output().contains("Ending with 1 copies not saved"))
            << app->output().toStdString();
        EXPECT_FALSE(app->output().contains("Quitting took longer")) << app->output().toStdString();
        EXPECT_EQ(storedTexts(), std::vector<std::string>{"stored before"});
    }
}

// The X server goes away while a copy waits for room on the disk: the copy
// is tried once more, in full, before the process ends (no part of the
// application is torn down under that try), and the log says it was not
// saved; what was stored stays.
TEST(X11ApplicationTrouble, ACopyWaitingForRoomWhenTheXServerWentAwayIsTriedOnceMore) {
    startWithOneClip("stored before");
    PrivateDisplay display;
    Child app("bash", {"-c", "ulimit -f 2048\nexec \"$0\"", QUILLARK_EXECUTABLE}, {}, true,
              display.environment(), QProcess::MergedChannels);
    ASSERT_TRUE(waitUntil([&] { return app.output().contains("Capture started"); }))
        << app.output().toStdString();
    Child copy("xclip", {"-quiet", "-selection", "clipboard", "-i"},
               QByteArray(4 * 1024 * 1024, 'x'), true, display.environment());
    ASSERT_TRUE(waitUntil([&] { return app.output().contains("Could not store clip"); }))
        << app.output().toStdString();
    display.end();

    ASSERT_TRUE(waitUntil([&] { return app.finished(); })) << app.output().toStdString();
    EXPECT_TRUE(app.exitedNormally()) << app.output().toStdString();
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(app.output().contains("Ending with 1 copies not saved"))
        << app.output().toStdString();
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"stored before"});
}

}  // namespace
}  // namespace quillark
