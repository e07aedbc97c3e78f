#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/TextImage.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using test::TempDir;
using test::writeTextPng;

TEST(TesseractTextRecognizerTest, ReadsLinesJoinedByLineFeeds) {
    TempDir dir;
    TesseractTextRecognizer recognizer;
    const std::string twoLines = dir.file("two.png");
    writeTextPng(twoLines, {"Invoice 4821 total due", "support@example.com"});
    EXPECT_EQ(recognizer.recognizeText(twoLines), "Invoice 4821 total due\nsupport@example.com");

    // Dark text on a transparent background, as pictures copied from many
    // applications are, must not turn into dark on dark.
    const std::string transparent = dir.file("transparent.png");
    writeTextPng(transparent, {"Quarterly report"}, 600, 120, true);
    EXPECT_EQ(recognizer.recognizeText(transparent), "Quarterly report");

    const std::string blank = dir.file("blank.png");
    writeTextPng(blank, {}, 400, 200);
    EXPECT_EQ(recognizer.recognizeText(blank), "");
}

TEST(TesseractTextRecognizerTest, UnreadableImagesFailForThatImageOnly) {
    TempDir dir;
    TesseractTextRecognizer recognizer;
    const std::string notImage = dir.file("note.png");
    std::ofstream(notImage) << "this is not a picture";
    for (const std::string& path : {notImage, dir.file("missing.png")}) {
        try {
            recognizer.recognizeText(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const TextRecognitionUnavailable& e) {
            ADD_FAILURE() << "an unreadable file is not a missing engine: " << e.what();
        } catch (const std::runtime_error&) {
        }
    }
    // The engine still works afterwards.
    const std::string good = dir.file("good.png");
    writeTextPng(good, {"Still working"}, 500, 120);
    EXPECT_EQ(recognizer.recognizeText(good), "Still working");
}

TEST(TesseractTextRecognizerTest, MissingLanguageDataMeansUnavailable) {
    TempDir dir;
    const std::string image = dir.file("text.png");
    writeTextPng(image, {"Hello"}, 400, 120);
    const char* previous = std::getenv("TESSDATA_PREFIX");
    const std::string saved = previous ? previous : "";
    ::setenv("TESSDATA_PREFIX", dir.path().c_str(), 1);
    TesseractTextRecognizer recognizer;
    EXPECT_THROW(recognizer.recognizeText(image), TextRecognitionUnavailable);
    try {
        recognizer.recognizeText(image);
    } catch (const TextRecognitionUnavailable& e) {
        EXPECT_TRUE(TextRecognitionUnavailable::isUnavailableMessage(e.what())) << e.what();
    }
    if (previous) {
        ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
    // With the data back, the same recognizer tries again and works.
    EXPECT_EQ(recognizer.recognizeText(image), "Hello");
}

}  // namespace
}  // namespace quillark
