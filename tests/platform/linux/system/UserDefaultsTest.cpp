#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/linux/system/QSettingsUserDefaults.h"
#include "support/DiskSyncGate.h"

namespace quillark {
namespace {

TEST(QSettingsUserDefaults, WritesThroughAndKeepsTypes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Quillark.conf");
    {
        QSettingsUserDefaults defaults(path);
        defaults.registerDefaults(
            {{"models.wanted", true}, {"history.retentionDays", std::int64_t{30}}});
        EXPECT_TRUE(defaults.boolForKey("models.wanted"));
        EXPECT_EQ(defaults.integerForKey("history.retentionDays"), 30);
        EXPECT_FALSE(defaults.hasPersistentValue("models.wanted"));
        EXPECT_FALSE(defaults.boolForKey("capture.isPaused"));

        defaults.set("capture.isPaused", true);
        defaults.set("history.maxClips", std::int64_t{-5});
        defaults.set("one", std::vector<std::string>{"org.keepassxc.KeePassXC"});
        defaults.set("none", std::vector<std::string>{});
        defaults.set("text", std::string("a, b"));
        // Written through: once written, a second reader of the file sees every value.
        defaults.flush();
        QSettingsUserDefaults reader(path);
        EXPECT_TRUE(reader.boolForKey("capture.isPaused"));
        EXPECT_EQ(reader.integerForKey("history.maxClips"), -5);
        EXPECT_EQ(reader.stringArrayValue("one"),
                  std::vector<std::string>{"org.keepassxc.KeePassXC"});
        EXPECT_EQ(reader.stringArrayValue("none"), std::vector<std::string>{});
        EXPECT_EQ(reader.stringValue("text"), "a, b");
        EXPECT_EQ(reader.stringArrayValue("text"), std::nullopt);
        EXPECT_FALSE(reader.boolForKey("models.wanted"));  // registered defaults stay in memory
    }
}

std::string fileText(const QString& path) {
    std::ifstream in(path.toStdString());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(QSettingsUserDefaults, WritesReachTheFileOffTheCallersThreadAndNoneIsLost) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Quillark.conf");
    {
        QSettingsUserDefaults defaults(path);
        // A drag's worth of sets in a burst, then one flush.
        for (int i = 0; i < 200; ++i) {
            defaults.set("Library", std::string("frame ") + std::to_string(i));
        }
        defaults.flush();
        EXPECT_NE(fileText(path).find("Library=s:frame 199"), std::string::npos);
        defaults.set("capture.isPaused", true);
        defaults.remove("Library");
    }
    // Destruction finishes the last write.
    const std::string text = fileText(path);
    EXPECT_NE(text.find("capture.isPaused=b:true"), std::string::npos) << text;
    EXPECT_EQ(text.find("Library"), std::string::npos) << text;
}

// What each write reports, as the thread that made the defaults hears it.
class SaveReports {
  public:
    explicit SaveReports(QSettingsUserDefaults& defaults) {
        defaults.setSaveObserver(
            [this](const std::optional<std::string>& failure) { seen.push_back(failure); });
    }
    // Waits for the writes so far and takes in their reports.
    void collect(QSettingsUserDefaults& defaults) {
        defaults.flush();
        QCoreApplication::processEvents();
    }

    std::vector<std::optional<std::string>> seen;
};

TEST(QSettingsUserDefaults, ChangesThatCantBeWrittenHoldForTheRunAndAreWrittenLater) {
    int argc = 0;
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        app = std::make_unique<QCoreApplication>(argc, nullptr);
    }
    QTemporaryDir dir;
    // A file where the settings folder should be: no one can write below it, not even root.
    const QString folder = dir.filePath("config");
    std::ofstream(folder.toStdString()) << "not a folder";
    const QString path = folder + "/Quillark.conf";
    QSettingsUserDefaults defaults(path);
    SaveReports reports(defaults);

    defaults.set("capture.isPaused", true);
    defaults.set("history.maxClips", std::int64_t{7});
    defaults.remove("history.maxClips");
    defaults.flush();
    EXPECT_TRUE(reports.seen.empty()) << "reported on this thread, once it takes its events";
    QCoreApplication::processEvents();
    ASSERT_FALSE(reports.seen.empty());
    for (const auto& failure : reports.seen) {
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, "the settings folder " + folder.toStdString() + " can't be made");
    }
    EXPECT_TRUE(defaults.boolForKey("capture.isPaused"));
    EXPECT_TRUE(defaults.hasPersistentValue("capture.isPaused"));
    EXPECT_FALSE(defaults.hasPersistentValue("history.maxClips"));

    // The folder can be made: the next change writes the earlier ones too.
    QFile::remove(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    defaults.set("onboarded", true);
    reports.collect(defaults);
    EXPECT_EQ(reports.seen.back(), std::nullopt);
    const std::string text = fileText(path);
    EXPECT_NE(text.find("capture.isPaused=b:true"), std::string::npos) << text;
    EXPECT_NE(text.find("onboarded=b:true"), std::string::npos) << text;
    EXPECT_EQ(text.find("history.maxClips"), std::string::npos) << text;
}

// The disk can take its time to sync a write: the thread of the defaults reads
// and sets on without waiting for it. Should a read wait for the write, it
// would wait here for good, as the sync is let go only after the reads.
TEST(QSettingsUserDefaults, ReadsAndSetsNeverWaitForAWriteInProgress) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Quillark.conf");
    QSettingsUserDefaults defaults(path);
    test::DiskSyncGate::hold();
    struct Release {
        ~Release() { test::DiskSyncGate::release(); }
    } release;  // also when an assertion ends the test early
    defaults.set("capture.isPaused", true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (test::DiskSyncGate::waiting() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(test::DiskSyncGate::waiting(), 1) << "the write never reached its sync";

    EXPECT_TRUE(defaults.boolForKey("capture.isPaused"));
    defaults.set("history.maxClips", std::int64_t{9});
    defaults.remove("capture.isPaused");
    EXPECT_EQ(defaults.integerValue("history.maxClips"), 9);
    EXPECT_FALSE(defaults.hasPersistentValue("capture.isPaused"));
    EXPECT_EQ(test::DiskSyncGate::waiting(), 1) << "still syncing the first write";

    test::DiskSyncGate::release();
    defaults.flush();
    const std::string text = fileText(path);
    EXPECT_NE(text.find("history.maxClips=i:9"), std::string::npos) << text;
    EXPECT_EQ(text.find("capture.isPaused"), std::string::npos) << text;
}

TEST(QSettingsUserDefaults, ForeignOrBrokenValuesReadAsAbsent) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Quillark.conf");
    std::ofstream(path.toStdString()) << "[General]\nlist=plain\nn=i:notanumber\narr=a:[1,2]\n";
    QSettingsUserDefaults defaults(path);
    EXPECT_EQ(defaults.stringArrayValue("list"), std::nullopt);
    EXPECT_EQ(defaults.integerValue("n"), std::nullopt);
    EXPECT_EQ(defaults.stringArrayValue("arr"), std::nullopt);
    EXPECT_TRUE(defaults.hasPersistentValue("arr"));
}

// What another program left where the settings file goes is neither waited
// on (opening a FIFO blocks for good) nor parsed at length, nor written over:
// the defaults hold for the run, and each write says why nothing is saved.
TEST(QSettingsUserDefaults, AFileThatIsNoSettingsFileIsNeitherReadNorWrittenOver) {
    namespace fs = std::filesystem;
    int argc = 0;
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        app = std::make_unique<QCoreApplication>(argc, nullptr);
    }
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* why;
    } cases[] = {
        {"fifo", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, " is not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, " is not a regular file"},
        {"huge",
         [](const fs::path& p) {
             std::ofstream(p) << "[General]\nonboarded=b:true\n";
             fs::resize_file(p, 64 * 1024 * 1024);  // sparse
         },
         " is too large"},
    };
    // The standard file is found without opening it, where QSettings keeps it.
    EXPECT_EQ(
        QSettingsUserDefaults::defaultFilePath(),
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillark", "Quillark").fileName());
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".conf");
        const fs::path file = path.toStdString();
        c.make(file);
        const auto kind = fs::status(file).type();
        QSettingsUserDefaults defaults(path);
        SaveReports reports(defaults);
        EXPECT_FALSE(defaults.hasPersistentValue("onboarded")) << c.name;
        defaults.set("capture.isPaused", true);
        reports.collect(defaults);
        ASSERT_FALSE(reports.seen.empty()) << c.name;
        EXPECT_EQ(reports.seen.back(), "the settings file " + file.string() + c.why);
        EXPECT_TRUE(defaults.boolForKey("capture.isPaused")) << c.name;
        EXPECT_EQ(fs::status(file).type(), kind) << c.name;
        if (kind == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(file), 64u * 1024 * 1024) << c.name;
        }
    }
}

}  // namespace
}  // namespace quillark
