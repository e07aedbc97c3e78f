#include "ui/common/ClipConversions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark::ui {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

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

Drag dragOf(const Clip& clip, const std::optional<ImageStore>& store) {
    const auto data = ClipConversions::itemProvider(clip, store);
    EXPECT_NE(data, nullptr);
    return {data->urls(), data->text(), data->hasFormat(QStringLiteral("image/png"))};
}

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
        ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.why;
        if (url) {
            EXPECT_EQ(url->toString(), *c.expected) << c.why;
        }
    }
}

TEST_F(ClipConversionsTest, ADragCarriesTheClipInTheFormOfItsKindElseItsText) {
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
        if (c.urls.isEmpty() || c.clip.kind == ClipKind::url) {
            EXPECT_EQ(drag.text, c.text) << c.why;
        }
        EXPECT_EQ(drag.png, c.png) << c.why;
    }
}

TEST_F(ClipConversionsTest, QuickLookShowsTheStoredImageElseTheFirstFile) {
    Clip files = clipOf(ClipKind::file, file("a.txt") + "\n" + file("c.txt"));
    EXPECT_EQ(ClipConversions::quickLookURL(files, store), fileURL(file("a.txt")));
    files.imagePath = "Images/one.png";
    EXPECT_EQ(ClipConversions::quickLookURL(files, store),
              fileURL((dir.path() / "Images/one.png").string()));
    EXPECT_EQ(ClipConversions::quickLookURL(files, std::nullopt), fileURL(file("a.txt")));

    Clip image = clipOf(ClipKind::image, std::nullopt);
    image.imagePath = "Images/not-checked.png";
    EXPECT_EQ(ClipConversions::quickLookURL(image, store),
              fileURL((dir.path() / "Images/not-checked.png").string()));
    EXPECT_EQ(ClipConversions::quickLookURL(image, std::nullopt), std::nullopt);
    EXPECT_EQ(ClipConversions::quickLookURL(clipOf(ClipKind::text, "x"), store), std::nullopt);
}

}  // namespace
}  // namespace quillark::ui
