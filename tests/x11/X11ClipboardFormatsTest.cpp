// The formats real X11 programs put on the clipboard and read from it, spoken
// by owner programs of the tests' own: what file managers and browsers copy
// is recorded, and what is written back is what such programs ask for.
#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include "X11Model.h"
#include "X11Support.h"
#include "model/AppModel.h"
#include "store/ClipRecord.h"
#include "support/TempDir.h"
#include "ui/panel/QuickPaste.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

QByteArray clipboardAs(const QString& type) {
    return runToEnd("xclip", {"-o", "-selection", "clipboard", "-t", type});
}

// Every format the clipboard's owner lists, its meta targets left out, with
// the bytes a client gets for it.
std::map<std::string, std::string> clipboardContents() {
    std::map<std::string, std::string> contents;
    for (const QByteArray& line : clipboardAs("TARGETS").split('\n')) {
        const QString name = QString::fromUtf8(line.trimmed());
        if (!name.isEmpty() && name != "TARGETS" && name != "MULTIPLE" && name != "TIMESTAMP" &&
            name != "SAVE_TARGETS") {
            contents[name.toStdString()] = clipboardAs(name).toStdString();
        }
    }
    return contents;
}

std::vector<std::string> formatsOf(const std::map<std::string, std::string>& contents) {
    std::vector<std::string> formats;
    for (const auto& [format, bytes] : contents) {
        formats.push_back(format);
    }
    return formats;
}

// UTF-16 in the machine's byte order, as Mozilla's link format holds it.
std::string utf16(const QString& text) {
    return std::string(reinterpret_cast<const char*>(text.utf16()),
                       static_cast<std::size_t>(text.size()) * 2);
}

// A small picture as a PNG file holds it.
std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Bytes of every value, NULs included, as an office suite's private formats hold.
std::string binaryBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

class X11ClipboardFormatsTest : public ::testing::Test, protected test::X11Model {
  protected:
    // A program of our own owns the clipboard with these (format, bytes)
    // pairs until the child is gone: a Qt program, which adds text forms of
    // its own, or (`raw`) one that offers exactly these, as GTK programs do.
    std::unique_ptr<Child> own(const std::vector<std::pair<QString, std::string>>& formats,
                               bool raw = false) {
        QStringList arguments;
        if (!raw) {
            arguments << "own";
        }
        for (const auto& [type, bytes] : formats) {
            const fs::path file = data.path() / ("format" + std::to_string(++files_));
            std::ofstream(file, std::ios::binary) << bytes;
            arguments << type << QString::fromStdString(file.string());
        }
        auto owner =
            std::make_unique<Child>(raw ? RAW_OWNER : X11_HELPER, arguments, QByteArray(), false);
        EXPECT_TRUE(waitUntil([&] { return owner->hasLine("ready"); }));
        return owner;
    }
    std::string uri(const std::string& name) { return "file://" + (data.path() / name).string(); }
    std::string path(const std::string& name) { return (data.path() / name).string(); }

  private:
    int files_ = 0;
};

TEST_F(X11ClipboardFormatsTest, FileListsOfFileManagersAreRecordedWhole) {
    struct Case {
        const char* name;
        QString type;
        std::string list;
        std::string paths;  // the clip's text
    };
    const Case cases[] = {
        {"one file ended by a NUL", "text/uri-list", uri("one.txt") + "\0"s, path("one.txt")},
        {"three files, the last ended by a NUL", "text/uri-list",
         uri("a.txt") + "\r\n" + uri("b.txt") + "\r\n" + uri("c.txt") + "\0"s,
         path("a.txt") + "\n" + path("b.txt") + "\n" + path("c.txt")},
        {"LF between the lines and a comment", "text/uri-list",
         "# two files\n" + uri("d.txt") + "\n" + uri("e.txt") + "\n",
         path("d.txt") + "\n" + path("e.txt")},
        {"GNOME's copied files", "x-special/gnome-copied-files",
         "copy\n" + uri("f.txt") + "\n" + uri("g%20h.txt"), path("f.txt") + "\n" + path("g h.txt")},
        {"GNOME's cut files", "x-special/gnome-copied-files", "cut\n" + uri("i.txt") + "\n\0"s,
         path("i.txt")},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = own({{c.type, c.list}});
        ASSERT_TRUE(waitUntil([&] { return clips().size() == count + 1; }));
        ++count;
        EXPECT_EQ(clips().back().kind, ClipKind::file);
        EXPECT_EQ(clips().back().text, c.paths);
    }
}

TEST_F(X11ClipboardFormatsTest, HtmlCopiedInABrowserIsPastedBackAsHtml) {
    const std::string html = "<meta charset=\"utf-8\"><b>Quarterly</b> <i>numbers</i> ✓";
    const auto browser = own({{"text/html", html},
                              {"text/plain;charset=utf-8", "Quarterly numbers ✓"},
                              {"text/plain", "Quarterly numbers ✓"}});
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    const Clip clip = clips().front();
    EXPECT_EQ(clip.kind, ClipKind::rtf);
    EXPECT_EQ(clip.text, "Quarterly numbers ✓");
    EXPECT_EQ(clip.htmlData, std::vector<std::uint8_t>(html.begin(), html.end()));
    EXPECT_EQ(clip.rtfData, std::nullopt);
    // Found by its words, never by its markup.
    ASSERT_TRUE(waitUntil([&] { return model->recentClips().size() == 1; }));
    EXPECT_EQ(model->recentClips().front().title(), "Quarterly numbers ✓");

    model->copyClips({clip});
    const QByteArray targets = clipboardAs("TARGETS");
    EXPECT_TRUE(targets.split('\n').contains("text/html")) << targets.toStdString();
    EXPECT_EQ(clipboardAs("text/html").toStdString(), html);
    EXPECT_EQ(clipboardAs("UTF8_STRING").toStdString(), "Quarterly numbers ✓");
}

TEST_F(X11ClipboardFormatsTest, APasteGivesBackEveryFormatThePreviousOwnerOffered) {
    // The paste goes to a window of another program, as a user's would.
    Child target(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));
    ASSERT_TRUE(waitUntil([&] {
        return model->previousApp() &&
               model->previousApp()->bundleID == "org.example.QuillarkHelper";
    }));
    Clip pasted;
    pasted.kind = ClipKind::text;
    pasted.text = "pasted through the panel";

    struct Case {
        const char* name;
        std::vector<std::pair<QString, std::string>> formats;
        bool raw = false;
    };
    const Case cases[] = {
        {"files cut in a file manager",
         {{"x-special/gnome-copied-files", "cut\n" + uri("a%20b.txt") + "\n" + uri("c.txt")},
          {"text/uri-list", uri("a%20b.txt") + "\r\n" + uri("c.txt") + "\r\n"},
          {"text/plain", path("a b.txt") + "\n" + path("c.txt")}}},
        {"formatted text of a browser",
         {{"text/html", "<meta charset=\"utf-8\"><b>Bold</b> and <i>plain</i> ✓"},
          {"text/plain;charset=utf-8", "Bold and plain ✓"},
          {"text/plain", "Bold and plain ✓"}}},
        {"a password manager's marked secret",
         {{"x-kde-passwordManagerHint", "secret"}, {"text/plain", "correct horse battery"}}},
        // Larger than one X11 request: it moves in pieces both ways.
        {"an office suite's private format",
         {{"application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source "
           "(XML)\"",
           binaryBytes(700'000)},
          {"text/plain", "cell A1"}}},
        // Qt offers a copied picture in every image format it can write.
        {"a picture copied in a Qt program", {{"application/x-qt-image", png(64, 48)}}},
        // GTK cuts text/plain down to ASCII and adds no forms of its own.
        {"a GTK editor's text",
         {{"UTF8_STRING", "naïve café"},
          {"text/plain;charset=utf-8", "naïve café"},
          {"text/plain", "na?ve caf?"},
          {"STRING", "na\xEFve caf\xE9"},
          {"TEXT", "na\xEFve caf\xE9"}},
         true},
        // The Mozilla form carries the page's title, in UTF-16.
        {"a browser's link",
         {{"text/x-moz-url", utf16("https://example.org/\nExample page")},
          {"text/uri-list", "https://example.org/\r\n"},
          {"text/html", "<a href=\"https://example.org/\">Example page</a>"},
          {"UTF8_STRING", "https://example.org/"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changes = platform.pasteboard.changeCount();
        auto owner = own(c.formats, c.raw);
        ASSERT_TRUE(waitUntil([&] { return platform.pasteboard.changeCount() > changes; }));
        auto before = clipboardContents();
        ASSERT_GE(before.size(), c.formats.size());
        // Named after server resources, which go with their owner: not
        // given back (Qt offers them beside its image formats).
        before.erase("PIXMAP");
        before.erase("BITMAP");
        const auto posted = platform.keys.posted().size();

        ui::QuickPaste::paste(pasted, ui::QuickPaste::stepsFor(*model));
        ASSERT_TRUE(waitUntil([&] { return platform.keys.posted().size() == posted + 1; }));
        // Given back once the keystroke has had its moment, by this program
        // alone: the owner that offered them is gone.
        ASSERT_TRUE(
            waitUntil([&] { return clipboardAs("UTF8_STRING") != "pasted through the panel"; }));
        owner->stop();
        const auto after = clipboardContents();
        EXPECT_EQ(formatsOf(after), formatsOf(before));
        for (const auto& [format, bytes] : before) {
            const auto given = after.find(format);
            EXPECT_TRUE(given != after.end() && given->second == bytes)
                << format << ": " << bytes.size() << " bytes offered, "
                << (given == after.end() ? "none" : std::to_string(given->second.size()))
                << " bytes given back";
        }
    }
    // The secret was never recorded; the rest were, and the restores were not.
    EXPECT_EQ(clips().size(), 6u);
}

}  // namespace
}  // namespace quillark
