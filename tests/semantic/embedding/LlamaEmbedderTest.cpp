// The text embedder on the real llama.cpp over small generated models. Vectors
// are compared bit for bit only between identical passes; across different
// passes the attention kernel may round differently, so a cosine tolerance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GeneratedModels.h"
#include "fakes/MemoryLog.h"
#include "semantic/EmbedError.h"
#include "semantic/LlamaEmbedder.h"
#include "semantic/QueryText.h"

namespace quillark {
namespace {

using test::GeneratedModels;
using test::messageOf;
using ::testing::HasSubstr;

// In the generated vocabulary every byte of a text without spaces is one token,
// and BOS and EOS are added.
std::string textOfTokens(int tokens, char fill = 'x') {
    return std::string(static_cast<std::size_t>(tokens - 2), fill);
}

class LlamaEmbedderTest : public ::testing::Test {
  protected:
    const GeneratedModels& models = GeneratedModels::get();
    test::MemoryLog log;
};

TEST_F(LlamaEmbedderTest, TextsBecomeUnitLength512FloatVectorsInOrder) {
    LlamaEmbedder embedder(models.text, log);
    EXPECT_EQ(embedder.embeddingSize(), 512);
    EXPECT_EQ(embedder.passes(), 2) << "two warm-up passes";

    const std::vector<std::string> texts = {queryText("hello world"), "title: none | text: café ✓",
                                            "", "<|image>\n"};
    const auto vectors = embedder.embed(texts);
    ASSERT_EQ(vectors.size(), texts.size());
    for (const auto& v : vectors) {
        ASSERT_EQ(v.size(), 512u);
        EXPECT_NEAR(test::length(v), 1.0, 1e-5);
    }
    EXPECT_LT(test::cosine(vectors[0], vectors[1]), 0.999f);

    // The same pass again gives the same bits.
    EXPECT_EQ(embedder.embed(texts), vectors);
    // Alone, a text keeps its direction.
    EXPECT_GT(test::cosine(embedder.embed({texts[1]}).front(), vectors[1]), 0.9999f);
}

TEST_F(LlamaEmbedderTest, TheQueryEmbedderSharesTheWeightsAndRunsBesideTheMainOne) {
    auto embedder = std::make_unique<LlamaEmbedder>(models.text, log);
    const auto queries = embedder->makeQueryEmbedder();
    const std::string query = queryText("hello world");
    const auto expected = embedder->embed({query}).front();
    EXPECT_EQ(queries->embed({query}).front(), expected) << "the same single-text pass";

    // Passes of both at once: an indexing pass of long texts and queries.
    const std::vector<std::string> documents(4, textOfTokens(300, 'd'));
    const auto alone = embedder->embed(documents);
    std::thread indexing([&] {
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(embedder->embed(documents), alone);
        }
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queries->embed({query}).front(), expected);
    }
    indexing.join();

    // Several texts still get one vector each, in order.
    const auto several = queries->embed({query, "title: none | text: café"});
    ASSERT_EQ(several.size(), 2u);
    EXPECT_EQ(several.front(), expected);

    // The weights stay while the query embedder does.
    embedder.reset();
    EXPECT_EQ(queries->embed({query}).front(), expected);
}

TEST_F(LlamaEmbedderTest, EmptyListRunsNoPass) {
    LlamaEmbedder embedder(models.text, log);
    const auto before = embedder.passes();
    EXPECT_TRUE(embedder.embed({}).empty());
    EXPECT_EQ(embedder.passes(), before);
}

TEST_F(LlamaEmbedderTest, SplitsPassesAtSixteenTextsOr2048Tokens) {
    LlamaEmbedder embedder(models.text, log);
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::vector<std::size_t> passSizes;
    };
    std::vector<std::string> seventeen;
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back("clip number " + std::to_string(i));
    }
    const std::string thousand = textOfTokens(1000);
    const std::vector<Case> cases = {
        {"17 short texts", seventeen, {16, 1}},
        {"three 1000-token texts", {thousand, thousand + "y", thousand + "z"}, {2, 1}},
        {"2048 tokens exactly fill a pass", {textOfTokens(2045), "a"}, {2}},
        {"2049 tokens do not", {textOfTokens(2046), "a"}, {1, 1}},
        {"an overlong text takes a pass of its own", {"a", textOfTokens(5000), "b"}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = embedder.passes();
        const auto all = embedder.embed(c.texts);
        ASSERT_EQ(all.size(), c.texts.size());
        EXPECT_EQ(embedder.passes() - before, static_cast<std::int64_t>(c.passSizes.size()));
        // Each pass on its own is the same computation, so the same bits, in order.
        std::size_t first = 0;
        for (const std::size_t size : c.passSizes) {
            const std::vector<std::string> group(c.texts.begin() + first,
                                                 c.texts.begin() + first + size);
            const auto alone = embedder.embed(group);
            for (std::size_t k = 0; k < size; ++k) {
                EXPECT_EQ(alone[k], all[first + k]) << "text " << first + k;
            }
            first += size;
        }
    }
}

TEST_F(LlamaEmbedderTest, CutsOverlongTextsToTheirStartAndEnd) {
    LlamaEmbedder embedder(models.text, log);
    const std::string exact = textOfTokens(2048);
    const auto exactIds = embedder.tokenize(exact);
    ASSERT_EQ(exactIds.size(), 2048u);

    std::string longer = exact + "abc";
    const auto ids = embedder.tokenize(longer);
    ASSERT_EQ(ids.size(), 2048u);
    EXPECT_EQ(ids.back(), 1) << "ends with EOS";
    EXPECT_EQ(std::vector<std::int32_t>(ids.begin(), ids.end() - 1),
              std::vector<std::int32_t>(exactIds.begin(), exactIds.end() - 1));

    // An overlong text embeds exactly like the start that is kept of it.
    const std::string kept = textOfTokens(2048, 'q');
    const std::string huge = kept + std::string(3000, 'r');
    EXPECT_EQ(embedder.embed({huge}), embedder.embed({kept}));
}

TEST_F(LlamaEmbedderTest, OutputWidthsAreCutTo512AndShorterOnesKept) {
    LlamaEmbedder narrow(models.narrow, log);
    const auto shortVector = narrow.embed({"meeting notes"}).front();
    EXPECT_EQ(shortVector.size(), 256u);
    EXPECT_NEAR(test::length(shortVector), 1.0, 1e-5);

    // The 768-wide model shares the first 512 output rows with the 512-wide one,
    // so after the cut and the scaling both give the same direction.
    LlamaEmbedder wide(models.wide, log);
    LlamaEmbedder plain(models.text, log);
    const auto cut = wide.embed({"meeting notes"}).front();
    ASSERT_EQ(cut.size(), 512u);
    EXPECT_NEAR(test::length(cut), 1.0, 1e-5);
    EXPECT_GT(test::cosine(cut, plain.embed({"meeting notes"}).front()), 0.99999f);
}

TEST_F(LlamaEmbedderTest, AllZeroVectorsComeBackUnchanged) {
    LlamaEmbedder embedder(models.zero, log);
    const auto vectors = embedder.embed({"a", "b"});
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_EQ(vectors[0], std::vector<float>(512, 0.0f));
}

TEST_F(LlamaEmbedderTest, LoadFailuresNameTheFile) {
    EXPECT_EQ(messageOf([&] { LlamaEmbedder(models.nan, log); }), "Non-finite vector for input 0");
    EXPECT_EQ(messageOf([&] { LlamaEmbedder(models.notAModel, log); }), "Can't load notes.gguf");
    EXPECT_EQ(messageOf([&] { LlamaEmbedder(models.dir / "missing.gguf", log); }),
              "Can't load missing.gguf");
    // llama.cpp's own explanation reaches the log as an error entry.
    bool explained = false;
    for (const auto& entry : log.entries()) {
        explained |= entry.level == LogLevel::error && entry.category == LogCategory::indexing &&
                     entry.message.starts_with("llama.cpp: ");
    }
    EXPECT_TRUE(explained);
}

TEST_F(LlamaEmbedderTest, UnreadableModelPrefixFailsCleanly) {
    // A model file cut short is a corrupt download, not a crash.
    const auto cut = models.dir / "cut.gguf";
    std::filesystem::copy_file(models.text, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, 100 * 1000);
    EXPECT_EQ(messageOf([&] { LlamaEmbedder(cut, log); }), "Can't load cut.gguf");
}

TEST(VectorNormalization, CutsScalesAndKeepsZeros) {
    std::vector<float> wide(768, 0.0f);
    wide[0] = 3.0f;
    wide[1] = 4.0f;
    wide[600] = 100.0f;  // beyond the cut: does not count
    const auto cut = truncateAndNormalize(wide);
    ASSERT_EQ(cut.size(), 512u);
    EXPECT_FLOAT_EQ(cut[0], 0.6f);
    EXPECT_FLOAT_EQ(cut[1], 0.8f);
    EXPECT_EQ(truncateAndNormalize(std::vector<float>(4, 0.0f)), std::vector<float>(4, 0.0f));
    EXPECT_EQ(truncateAndNormalize({2.0f}), std::vector<float>{1.0f});
    EXPECT_EQ(divideVector({2.0f, -4.0f}, 2.0f), (std::vector<float>{1.0f, -2.0f}));
}

}  // namespace
}  // namespace quillark
