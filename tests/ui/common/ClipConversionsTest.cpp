/*
 * Checks how ClipConversions turns a stored clip into a link URL, a drag payload and a quick-look
 * URL. The fixture builds a temporary folder holding three small files and one PNG under Images,
 * plus an ImageStore rooted at that folder. clipOf builds the clips and dragOf reduces the drag
 * data to its URLs, text and PNG flag. Most tests are tables of cases, each with a reason printed
 * on failure. Two tests push the edges: forms too large for one X request, and a FIFO that another
 * thread swaps in for the stored image while drags run.
 */
#include "ui/common/ClipConversions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark::ui {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so nested paths such as Images/one.png can be written into the
// fresh temporary folder.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every clip gets id 1; only the kind, text and URL change from one case to the next.
Clip clipOf(ClipKind kind, std::optional<std::string> text, std::optional<std::string> url = {}) {
    Clip clip;
    clip.id = 1;
    clip.kind = kind;
    clip.text = std::move(text);
    clip.url = std::move(url);
    return clip;
}

// What a drag carries, reduced to what a drop target sees.
struct Drag {
    QList<QUrl> urls;
    QString text;
    bool png = false;
};

// Keeps only what a drop target would see: the URLs, the text, and whether image/png is offered.
Drag dragOf(const Clip& clip, const std::optional<ImageStore>& store) {
    const auto data = ClipConversions::itemProvider(clip, store);
    EXPECT_NE(data, nullptr);
    return {data->urls(), data->text(), data->hasFormat(QStringLiteral("image/png"))};
}

// dir is declared before store, so the folder exists before the ImageStore is rooted in it; the
// constructor body then fills the folder.
class ClipConversionsTest : public ::testing::Test {
  protected:
    ClipConversionsTest() {
        for (const char* name : {"a.txt", "b b.txt", "c.txt"}) {
            writeFile(dir.path() / "files" / name, "x");
        }
        writeFile(dir.path() / "Images/one.png", test::encodeImage(8, 4));
    }
    std::string file(const char* name) const { return (dir.path() / "files" / name).string(); }
    QUrl fileURL(const std::string& path) const {
        return QUrl::fromLocalFile(QString::fromStdString(path));
    }

    test::TempDir dir;
    // Wrapped in optional so that a case can pass std::nullopt to mean there is no store.
    std::optional<ImageStore> store{ImageStore(dir.path(), nullptr)};
};

TEST_F(ClipConversionsTest, LinkURLPrefersTheStoredURLAndNeverFallsBackFromABadOne) {
    const struct {
        Clip clip;
        std::optional<QString> expected;
        const char* why;
    } cases[] = {
        {clipOf(ClipKind::url, "https://a.example/x", "https://b.example/y"), "https://b.example/y",
         "url first"},
        {clipOf(ClipKind::url, "https://a.example/x"), "https://a.example/x",
         "text when url is absent"},
        {clipOf(ClipKind::url, "https://a.example/x", "http://bad host/"), std::nullopt,
         "unparsable url, text not tried"},
        {clipOf(ClipKind::url, "not a url at all"), std::nullopt, "unparsable text"},
        {clipOf(ClipKind::url, std::nullopt), std::nullopt, "neither"},
        {clipOf(ClipKind::text, "https://a.example/x"), std::nullopt, "not a link clip"},
    };
    for (const auto& c : cases) {
        const auto url = ClipConversions::linkURL(c.clip);
        // Presence is asserted first, so the value is read only when both sides have one.
        ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.why;
        if (url) {
            EXPECT_EQ(url->toString(), *c.expected) << c.why;
        }
    }
}

TEST_F(ClipConversionsTest, ADragCarriesTheClipInTheFormOfItsKindElseItsText) {
    // File clips list their paths one per line; "b b.txt" puts a space inside a path.
    Clip files =
        clipOf(ClipKind::file, file("a.txt") + "\n" + file("b b.txt") + "\n" + file("c.txt"));
    Clip missingFile = clipOf(ClipKind::file, (dir.path() / "gone.txt").string());
    Clip image = clipOf(ClipKind::image, std::nullopt);
    image.imagePath = "Images/one.png";
    Clip goneImage = image;
    goneImage.imagePath = "Images/gone.png";
    Clip rich = clipOf(ClipKind::rtf, "plain of rich");
    rich.rtfData = std::vector<std::uint8_t>{'{', '}'};

    const struct {
        Clip clip;
        bool withStore;
        QList<QUrl> urls;
        QString text;
        bool png;
        const char* why;
    } cases[] = {
        {clipOf(ClipKind::url, "https://a.example/x"),
         true,
         {QUrl("https://a.example/x")},
         "https://a.example/x",
         false,
         "a link from its text"},
        {clipOf(ClipKind::url, "oops", "http://bad host/"),
         true,
         {},
         "oops",
         false,
         "an unparsable link drags its text"},
        {files, true, {fileURL(file("a.txt"))}, {}, false, "three files drag the first"},
        {missingFile,
         true,
         {},
         QString::fromStdString((dir.path() / "gone.txt").string()),
         false,
         "a file that is gone drags the text"},
        {image,
         true,
         {fileURL((dir.path() / "Images/one.png").string())},
         {},
         true,
         "an image drags its stored PNG"},
        {image, false, {}, "", false, "an image without a store drags as (empty) text"},
        {goneImage, true, {}, "", false, "an image whose file is gone drags as text"},
        {rich, true, {}, "plain of rich", false, "rich text drags as plain text"},
        {clipOf(ClipKind::color, std::nullopt), true, {}, "", false, "nothing: empty text"},
    };
    for (const auto& c : cases) {
        const Drag drag = dragOf(c.clip, c.withStore ? store : std::nullopt);
        EXPECT_EQ(drag.urls, c.urls) << c.why;
        // For a drag that carries URLs, the text is checked only for link clips; for files and
        // images the text form is left unchecked.
        if (c.urls.isEmpty() || c.clip.kind == ClipKind::url) {
            EXPECT_EQ(drag.text, c.text) << c.why;
        }
        EXPECT_EQ(drag.png, c.png) << c.why;
    }
}

// Each form of a drag goes to the drop target in one X request, and one over
// the server's limit would end our connection to it: a large image drags as
// its file alone, and a text that large is not dragged at all.
TEST_F(ClipConversionsTest, AFormTooLargeForOneRequestIsLeftOutOfTheDrag) {
    // A 9 MiB image file must drag as its file URL alone, with no PNG form, and 9 MiB of text must
    // give no drag at all, while 1 MiB of text still drags whole.
    const std::string large(9 * 1024 * 1024, 'b');
    writeFile(dir.path() / "Images/large.png", large);
    Clip image = clipOf(ClipKind::image, std::nullopt);
    image.imagePath = "Images/large.png";
    const Drag drag = dragOf(image, store);
    EXPECT_EQ(drag.urls, QList<QUrl>{fileURL((dir.path() / "Images/large.png").string())});
    EXPECT_FALSE(drag.png);

    EXPECT_EQ(ClipConversions::itemProvider(clipOf(ClipKind::text, large), store), nullptr);
    EXPECT_TRUE(dragOf(clipOf(ClipKind::text, large.substr(0, 1024 * 1024)), store).text.size() ==
                1024 * 1024);
}

// Another program swaps the stored image for a FIFO and back while drags are
// made. A drag that looked at the file and then opened it could find the FIFO
// at the open and wait for a writer for good, holding the GUI thread.
TEST_F(ClipConversionsTest, ADragNeverWaitsForAFifoSwappedInForTheImage) {
    const fs::path image = dir.path() / "Images/one.png";
    const fs::path pngAside = dir.path() / "png-aside";
    const fs::path fifoAside = dir.path() / "fifo-aside";
    // The FIFO is made once and the PNG is moved aside, so the swapper can rename either one onto
    // the image path.
    ASSERT_EQ(::mkfifo(fifoAside.c_str(), 0600), 0);
    fs::rename(image, pngAside);
    std::atomic<bool> swapping{true};
    // Each pass moves the PNG in and out, then the FIFO in and out, so the image path is by turns
    // the PNG, the FIFO, or missing.
    std::thread swapper([&] {
        while (swapping) {
            for (const fs::path& aside : {pngAside, fifoAside}) {
                std::rename(aside.c_str(), image.c_str());
                std::rename(image.c_str(), aside.c_str());
            }
        }
    });
    Clip clip = clipOf(ClipKind::image, std::nullopt);
    clip.imagePath = "Images/one.png";
    // The drags run on another thread, so a drag stuck on the FIFO runs into the time limit
    // instead of hanging the test.
    auto drags = std::async(std::launch::async, [&] {
        int wrong = 0;
        for (int i = 0; i < 3000; ++i) {
            const Drag drag = dragOf(clip, store);
            // The PNG while it was in place, else the clip's (empty) text.
            wrong += drag.png == drag.urls.isEmpty() ? 1 : 0;
        }
        return wrong;
    });
    // The swapper is stopped whether or not the drags finished within 30 seconds.
    const bool ended = drags.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    swapping = false;
    swapper.join();
    // A drag stuck in open(2) is let go by a writer, so that the test ends.
    while (drags.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const fs::path& path : {image, fifoAside}) {
            // A non-blocking open for writing succeeds only while a reader has the FIFO open, and
            // it releases that reader; a failed open is ignored and retried every 50 ms.
            if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                ::close(fd);
            }
        }
    }
    EXPECT_TRUE(ended) << "a drag waited on the FIFO";
    // A drag counts as wrong when it has the PNG without a URL, or a URL without the PNG.
    EXPECT_EQ(drags.get(), 0);
}

TEST_F(ClipConversionsTest, QuickLookShowsTheStoredImageElseTheFirstFile) {
    Clip files = clipOf(ClipKind::file, file("a.txt") + "\n" + file("c.txt"));
    // A file clip shows its first file; a stored image takes precedence when there is a store, and
    // without a store the first file is used again.
    EXPECT_EQ(ClipConversions::quickLookURL(files, store), fileURL(file("a.txt")));
    files.imagePath = "Images/one.png";
    EXPECT_EQ(ClipConversions::quickLookURL(files, store),
              fileURL((dir.path() / "Images/one.png").string()));
    EXPECT_EQ(ClipConversions::quickLookURL(files, std::nullopt), fileURL(file("a.txt")));

    Clip image = clipOf(ClipKind::image, std::nullopt);
    image.imagePath = "Images/not-checked.png";
    // The image path is made into a URL without checking that the file exists.
    EXPECT_EQ(ClipConversions::quickLookURL(image, store),
              fileURL((dir.path() / "Images/not-checked.png").string()));
    // An image clip without a store, and a text clip, both have nothing to show.
    EXPECT_EQ(ClipConversions::quickLookURL(image, std::nullopt), std::nullopt);
    EXPECT_EQ(ClipConversions::quickLookURL(clipOf(ClipKind::text, "x"), store), std::nullopt);
}

}  // namespace
}  // namespace quillark::ui
