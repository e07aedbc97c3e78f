// The image path on the real mtmd over a generated gemma4v projector.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "GeneratedModels.h"
#include "fakes/MemoryLog.h"
#include "semantic/EmbedError.h"
#include "semantic/ImageResampling.h"
#include "semantic/LlamaEmbedder.h"

namespace quillark {
namespace {

using test::GeneratedModels;
using test::messageOf;

// Each test gets a fresh embedder on the shared 512-wide text model. `models` and `log` are
// declared before `embedder`, so they are initialised first and are ready when the embedder is
// constructed with them.
class LlamaEmbedderImageTest : public ::testing::Test {
  protected:
    // The picture is written into the shared temporary folder, so it is removed along with the
    // models; reusing a name overwrites the earlier file.
    std::filesystem::path picture(const std::string& name, int width, int height, int seed = 0) {
        const auto path = models.dir / (name + ".ppm");
        test::writePpm(path, width, height, test::testPicture(width, height, seed));
        return path;
    }

    const GeneratedModels& models = GeneratedModels::get();
    test::MemoryLog log;
    LlamaEmbedder embedder{models.text, log};
};

TEST_F(LlamaEmbedderImageTest, PicturesOfAnySizeBecomeOneUnitVector) {
    struct Case {
        int width;
        int height;
        int fittedWidth;
        int fittedHeight;
    };
    // Each case is width then height, so the 1920x1080 frame fits to 1056x576, matching the
    // height-first 576x1056 of the fitting test.
    for (const Case c :
         {Case{768, 768, 768, 768}, Case{1000, 1000, 768, 768}, Case{100, 100, 768, 768},
          Case{1920, 1080, 1056, 576}, Case{10, 5000, 48, 13440}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto original = test::testPicture(c.width, c.height);
        const auto path = models.dir / "picture.ppm";
        test::writePpm(path, c.width, c.height, original);
        const auto vector = embedder.embedImageFile(path, models.projector);
        // The vector width comes from the text model that the projector sits on.
        ASSERT_EQ(vector.size(), 512u);
        EXPECT_NEAR(test::length(vector), 1.0, 1e-5);

        // The encoder saw the fitted, resampled picture: handing it that picture
        // directly gives the same pass, so the same bits.
        const auto fitted = models.dir / "fitted.ppm";
        test::writePpm(
            fitted, c.fittedWidth, c.fittedHeight,
            resampleRgb(original.data(), c.width, c.height, c.fittedWidth, c.fittedHeight));
        // The file is written again at the fitted size, resampled by the same function, and must
        // give the exact same bits; this shows that fitting and resampling happen before the
        // encoder runs.
        EXPECT_EQ(embedder.embedImageFile(fitted, models.projector), vector);
    }
}

TEST_F(LlamaEmbedderImageTest, DifferentPicturesDifferAndTextStillWorksAfterImages) {
    const auto a = embedder.embedImageFile(picture("a", 96, 96, 0), models.projector);
    const auto b = embedder.embedImageFile(picture("b", 96, 96, 1), models.projector);
    EXPECT_NE(a, b);
    // Same pixels under a different file name give the same vector, so the result depends on the
    // picture, not on its path.
    EXPECT_EQ(embedder.embedImageFile(picture("a2", 96, 96, 0), models.projector), a);
    // Text embedding on the same embedder must still work after image passes.
    const auto texts = embedder.embed({"after the image"});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(test::length(texts.front()), 1.0, 1e-5);
}

TEST_F(LlamaEmbedderImageTest, FilesThatAreNotImagesGiveClearErrors) {
    const auto textFile = models.dir / "notes.txt";
    std::ofstream(textFile) << "just some words\n";
    const auto wav = models.dir / "sound.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        const char header[] = "RIFF\x24\x00\x00\x00WAVEfmt ";
        // `sizeof header - 1` writes the embedded zero bytes and drops only the literal's
        // terminator, whereas operator<< would stop at the first zero byte.
        out.write(header, sizeof header - 1);
    }
    const auto movie = models.dir / "movie.mp4";
    {
        std::ofstream out(movie, std::ios::binary);
        const char header[] =
            "\x00\x00\x00\x18"
            "ftypisom\x00\x00\x02\x00";
        out.write(header, sizeof header - 1);
    }
    const auto truncatedPng = models.dir / "broken.png";
    // Only the PNG signature is written, with no image data after it; it contains no zero byte, so
    // operator<< writes all of it.
    std::ofstream(truncatedPng, std::ios::binary) << "\x89PNG\r\n\x1a\n";

    // Unreadable text, a cut-off PNG and a missing file all share one message, while recognised
    // audio and video headers get a different one.
    EXPECT_EQ(messageOf([&] { embedder.embedImageFile(textFile, models.projector); }),
              "Can't read the image");
    EXPECT_EQ(messageOf([&] { embedder.embedImageFile(truncatedPng, models.projector); }),
              "Can't read the image");
    EXPECT_EQ(
        messageOf([&] { embedder.embedImageFile(models.dir / "gone.png", models.projector); }),
        "Can't read the image");
    EXPECT_EQ(messageOf([&] { embedder.embedImageFile(wav, models.projector); }), "Not an image");
    EXPECT_EQ(messageOf([&] { embedder.embedImageFile(movie, models.projector); }), "Not an image");
}

TEST_F(LlamaEmbedderImageTest, AnEncoderThatFailsToLoadIsTriedAgainNextTime) {
    const auto image = picture("retry", 48, 48);
    // A projector path that fails to load names the file in the message; the next call with the
    // real projector then succeeds, so the failure is not remembered.
    EXPECT_EQ(messageOf([&] { embedder.embedImageFile(image, models.notAModel); }),
              "Can't load notes.gguf");
    EXPECT_EQ(embedder.embedImageFile(image, models.projector).size(), 512u);
}

}  // namespace
}  // namespace quillark
