// Quick Look reads its file on a worker and opens only regular files, so a
// FIFO or a huge text never holds the window.
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>

#include "support/Grab.h"
#include "support/Images.h"
#include "support/QtWait.h"
#include "support/TempDir.h"
#include "ui/common/SelectableTextView.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark::ui {
namespace {

class QuickLookFilesTest : public ::testing::Test {
  protected:
    QUrl url(const char* name) const {
        return QUrl::fromLocalFile(QString::fromStdString((dir.path() / name).string()));
    }
    bool settled() {
        return test::waitQt([&] { return window.mode() != "loading"; });
    }

    test::TempDir dir;
    int closed = 0;
    QuickLookWindow window{[this] { ++closed; }};
};

TEST_F(QuickLookFilesTest, EachKindOfFileGetsItsPageAndNothingWaitsOnAFifo) {
    std::ofstream(dir.path() / "photo.png", std::ios::binary) << test::encodeImage(300, 200);
    std::ofstream(dir.path() / "note.txt") << "hello\nworld\n";
    std::ofstream(dir.path() / "data.bin", std::ios::binary) << std::string("\x00\x01\x02\xff", 4);
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder");
    const struct {
        const char* file;
        const char* mode;
        QString message;
    } cases[] = {
        {"photo.png", "image", "photo.png"},
        {"note.txt", "text", "note.txt"},
        {"data.bin", "file", "data.bin"},
        // Opening a FIFO without a writer would block the GUI thread for good.
        {"pipe.txt", "file", "pipe.txt"},
        {"folder", "file", "folder"},
        {"gone.txt", "missing", "File not found"},
    };
    for (const auto& c : cases) {
        window.showFile(url(c.file));
        EXPECT_EQ(window.mode(), "loading") << c.file;
        ASSERT_TRUE(settled()) << c.file;
        EXPECT_EQ(window.mode(), c.mode) << c.file;
        EXPECT_EQ(window.message(), c.message) << c.file;
    }
    window.showFile(url("pipe.txt"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window.findChild<QPushButton*>()->isVisible(), false);
    const auto labels = window.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == "This item can't be shown";
    }));
    window.show();
    test::grabForReview(window, "quick-look-fifo");
}

TEST_F(QuickLookFilesTest, ALongTextIsCutLikeTheClipPreview) {
    // One line of a megabyte: laid out whole, it froze the window for seconds.
    std::ofstream(dir.path() / "line.txt") << std::string(1'000'000, 'x');
    std::ofstream(dir.path() / "short.txt") << std::string(SelectableTextView::kDisplayLimit, 'y');
    window.showFile(url("line.txt"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(window.mode(), "text");
    EXPECT_EQ(window.text(),
              QString(SelectableTextView::kDisplayLimit, QLatin1Char('x')) + QChar(0x2026));
    window.showFile(url("short.txt"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(window.text(), QString(SelectableTextView::kDisplayLimit, QLatin1Char('y')));

    // Emoji (two UTF-16 units, four bytes each) across both cuts: the read's
    // and the shown limit's. The start ends on a whole one, then "…".
    std::string emoji = "x";
    for (int i = 0; i < 30'000; ++i) {
        emoji += "\xF0\x9F\x98\x80";
    }
    std::ofstream(dir.path() / "emoji.txt") << emoji;
    window.showFile(url("emoji.txt"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(window.mode(), "text");
    QString expected = "x";
    for (int i = 0; i < (SelectableTextView::kDisplayLimit - 1) / 2; ++i) {
        expected += QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    EXPECT_EQ(window.text(), expected + QChar(0x2026));
}

TEST_F(QuickLookFilesTest, OnlyTheLastFileAskedForIsShown) {
    std::ofstream(dir.path() / "big.png", std::ios::binary) << test::encodeImage(4000, 3000);
    std::ofstream(dir.path() / "note.txt") << "the last one";
    window.showFile(url("big.png"));
    window.showFile(url("note.txt"));
    // One file at a time: the image's late result has come in by now, and
    // must not have replaced the text.
    ASSERT_TRUE(settled());
    EXPECT_EQ(window.mode(), "text");
    EXPECT_EQ(window.text(), "the last one");
    EXPECT_EQ(window.url(), url("note.txt"));
}

}  // namespace
}  // namespace quillark::ui
