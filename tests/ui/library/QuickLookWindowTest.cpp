// The Quick Look window as the user sees it (contents may arrive a moment
// after the window opens): a picture, a text, any other file
// with its "Open" button, and a file that is gone.
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Grab.h"
#include "support/Images.h"
#include "support/TempDir.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark::ui {
namespace {

namespace fs = std::filesystem;

// Takes the files the desktop would be asked to open.
class OpenedFiles : public QObject {
    Q_OBJECT

  public:
    OpenedFiles() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler("file"); }

    std::vector<QUrl> urls;

  public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

class QuickLookTest : public ::testing::Test {
  protected:
    QuickLookTest() { window.resize(400, 300); }

    QUrl file(const std::string& name, const std::string& bytes) {
        const fs::path path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }
    // The labels the window shows, in their order.
    QStringList shownTexts() {
        QStringList texts;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts;
    }
    QPlainTextEdit* text() { return window.findChild<QPlainTextEdit*>(); }
    QPushButton* openButton() { return window.findChild<QPushButton*>(); }

    test::TempDir dir;
    int closes = 0;
    QuickLookWindow window{[this] { ++closes; }};
};

TEST_F(QuickLookTest, APictureFillsTheWindowWithItsOwnPixels) {
    const QColor green(0, 160, 0);
    window.showFile(file("photo.png", test::encodeImage(300, 200, "png", green)));
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "photo.png");
    EXPECT_FALSE(text()->isVisible());
    EXPECT_FALSE(openButton()->isVisible());
    // The picture may be decoded away from the GUI thread: it shows soon.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage shown = window.grab().toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2) == green;
    }));
    test::grabForReview(window, "quick-look-image");
}

TEST_F(QuickLookTest, ATextShowsItsStartReadOnly) {
    window.showFile(file("note.txt", "first line\nsecond line\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text()->isVisible(); }));
    EXPECT_TRUE(text()->isReadOnly());
    EXPECT_EQ(text()->toPlainText(), "first line\nsecond line\n");
    test::grabForReview(window, "quick-look-text");

    // A long text is cut: only its start is read and shown.
    std::string long_ = "start\n";
    while (long_.size() < 3'000'000) {
        long_ += "a line of a long text that goes on and on and on\n";
    }
    window.showFile(file("long.txt", long_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text()->toPlainText().startsWith("start"); }));
    const QString shown = text()->toPlainText();
    EXPECT_TRUE(shown.startsWith("start"));
    EXPECT_LT(shown.size(), static_cast<qsizetype>(long_.size()));
}

TEST_F(QuickLookTest, AnyOtherFileShowsItsNameAndSizeAndOpens) {
    OpenedFiles opened;
    const QUrl archive = file("bundle.bin", std::string(2048, '\0'));
    window.showFile(archive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openButton()->isVisible(); }));
    EXPECT_FALSE(text()->isVisible());
    EXPECT_EQ(openButton()->text(), "Open");
    EXPECT_TRUE(shownTexts().contains("bundle.bin")) << shownTexts().join('|').toStdString();
    EXPECT_TRUE(shownTexts().contains("2 KB")) << shownTexts().join('|').toStdString();
    test::grabForReview(window, "quick-look-file");

    QTest::mouseClick(openButton(), Qt::LeftButton);
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], archive);
}

TEST_F(QuickLookTest, AFileThatIsGoneSaysSoAndOffersNothingToOpen) {
    const QUrl gone =
        QUrl::fromLocalFile(QString::fromStdString((dir.path() / "gone.png").string()));
    window.showFile(gone);
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts().contains("File not found"); }))
        << shownTexts().join('|').toStdString();
    EXPECT_FALSE(openButton()->isVisible());
    EXPECT_FALSE(text()->isVisible());

    // Space closes the window and tells its owner.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace quillark::ui

#include "QuickLookWindowTest.moc"
