// The clipboard reader's snapshot against a real X server: every format the
// owner offers, as it gave it, within the limits, and always of the newest
// owner. The program's QApplication comes from X11PlatformTest.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "X11Support.h"
#include "platform/linux/X11ClipboardReader.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Kind = X11ClipboardReader::Result::Kind;
using test::Child;
using test::waitUntil;

// A reader whose results are collected for the test's thread.
class Snapshots {
  public:
    explicit Snapshots(X11ClipboardReader::Limits limits)
        : reader_([this](X11ClipboardReader::Result result) { add(std::move(result)); },
                  [this](std::string error) {
                      const std::lock_guard lock(mutex_);
                      error_ = std::move(error);
                  },
                  limits, {}) {}

    void ask() {
        asked_ = count();
        reader_.readEverything();
    }
    // The snapshot asked for last; nothing when none comes.
    std::optional<X11ClipboardReader::Result> next() {
        if (!waitUntil([&] { return count() > asked_; })) {
            return std::nullopt;
        }
        const std::lock_guard lock(mutex_);
        return snapshots_.back();
    }
    std::optional<X11ClipboardReader::Result> take() {
        ask();
        return next();
    }
    // All snapshots so far.
    std::size_t count() {
        const std::lock_guard lock(mutex_);
        EXPECT_EQ(error_, "");
        return snapshots_.size();
    }

  private:
    void add(X11ClipboardReader::Result result) {
        if (result.kind == Kind::snapshot) {
            const std::lock_guard lock(mutex_);
            snapshots_.push_back(std::move(result));
        }
    }

    std::mutex mutex_;
    std::vector<X11ClipboardReader::Result> snapshots_;
    std::string error_;
    std::size_t asked_ = 0;
    X11ClipboardReader reader_;
};

std::vector<std::string> typesOf(const X11ClipboardReader::Result& result) {
    std::vector<std::string> types;
    for (const auto& entry : result.entries) {
        types.push_back(entry.type);
    }
    return types;
}

std::string bytesOf(const X11ClipboardReader::Result& result, const std::string& type) {
    for (const auto& entry : result.entries) {
        if (entry.type == type) {
            return entry.bytes;
        }
    }
    return "(missing)";
}

class X11ClipboardReaderTest : public ::testing::Test {
  protected:
    // A Qt program owns the clipboard with these formats until the child is gone.
    std::unique_ptr<Child> own(const std::vector<std::pair<QString, std::string>>& formats) {
        QStringList arguments{"own"};
        for (const auto& [type, bytes] : formats) {
            const auto file = dir.path() / ("format" + std::to_string(++files_));
            std::ofstream(file, std::ios::binary) << bytes;
            arguments << type << QString::fromStdString(file.string());
        }
        auto owner = std::make_unique<Child>(X11_HELPER, arguments, QByteArray(), false);
        EXPECT_TRUE(waitUntil([&] { return owner->hasLine("ready"); }));
        return owner;
    }

    test::TempDir dir;

  private:
    int files_ = 0;
};

TEST_F(X11ClipboardReaderTest, ASnapshotKeepsWhatFitsTheLimitsAndSaysWhatItLeftOut) {
    X11ClipboardReader::Limits limits;
    limits.perRequest = 500ms;
    limits.perChange = 2500ms;
    limits.maxFormatBytes = 4096;
    limits.maxChangeBytes = 10'000;
    const auto owner = own({{"text/plain", "héllo"},
                            {"application/x-too-large", std::string(5000, 'b')},
                            {"application/x-first", std::string(4000, '1')},
                            {"application/x-second", std::string(4000, '2')},
                            {"application/x-third", std::string(4000, '3')}});
    Snapshots snapshots(limits);
    const auto taken = snapshots.take();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->ours);
    // Under the owner's own names, in its order; X11's text targets as the owner sent them.
    EXPECT_EQ(typesOf(*taken),
              (std::vector<std::string>{"text/plain", "UTF8_STRING", "STRING", "TEXT",
                                        "application/x-first", "application/x-second"}));
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "héllo");
    EXPECT_EQ(bytesOf(*taken, "STRING"), "h\xE9llo");
    EXPECT_EQ(bytesOf(*taken, "application/x-second"), std::string(4000, '2'));
    // Over the limit for one format, and past the limit for them all.
    EXPECT_NE(taken->cutShort.find("application/x-too-large"), std::string::npos)
        << taken->cutShort;
    EXPECT_NE(taken->cutShort.find("application/x-third"), std::string::npos) << taken->cutShort;
}

TEST_F(X11ClipboardReaderTest, ASnapshotOfAnOwnerThatNeverSendsEndsInTimeWithNothing) {
    X11ClipboardReader::Limits limits;
    limits.perRequest = 200ms;
    limits.perChange = 1000ms;
    Child lister(HOSTILE_OWNER, {"lister"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return lister.hasLine("ready"); }));
    Snapshots snapshots(limits);
    const auto taken = snapshots.take();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->entries.empty());
    EXPECT_NE(taken->cutShort.find("not in time"), std::string::npos) << taken->cutShort;
}

TEST_F(X11ClipboardReaderTest, ACopyMadeWhileTheSnapshotIsReadIsWhatTheSnapshotHolds) {
    X11ClipboardReader::Limits limits;
    limits.perRequest = 2000ms;
    limits.perChange = 4000ms;
    Child slow(HOSTILE_OWNER, {"slow", "700", "the older copy"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return slow.hasLine("ready"); }));
    const auto asked = [&] { return slow.output().count("asked\n"); };
    Snapshots snapshots(limits);
    // Asked for its text once by the first read, then by the snapshot, it
    // answers late; another program copies meanwhile.
    ASSERT_TRUE(waitUntil([&] { return asked() >= 1; }));
    snapshots.ask();
    ASSERT_TRUE(waitUntil([&] { return asked() >= 2; }));
    Child newer("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "the newer copy");
    const auto taken = snapshots.next();
    ASSERT_TRUE(taken);
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "the newer copy");
    EXPECT_EQ(taken->cutShort, "");
}

}  // namespace
}  // namespace quillark
