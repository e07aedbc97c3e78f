// The generated model files are what every llama.cpp test stands on: they must
// load through the real loaders with the shapes the embedding code relies on.
#include <gtest/gtest.h>

#include <ggml.h>
#include <gguf.h>
#include <llama.h>
#include <mtmd.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"

namespace quillark::genmodel {
namespace {

namespace fs = std::filesystem;

// Log callback that drops every message; it is installed for both llama and mtmd so that loading
// the generated files does not flood the test output.
void quiet(ggml_log_level, const char*, void*) {}

// Returns the whole file as one string of bytes, so that two files can be compared byte for byte
// with EXPECT_EQ.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test a folder of its own for the files it writes, and removes that folder with
// everything in it afterwards.
class GenModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        llama_log_set(quiet, nullptr);
        mtmd_log_set(quiet, nullptr);
        // The name joins the process id and the test name, so tests running in parallel processes,
        // or one after another, never share files.
        dir_ = fs::temp_directory_path() /
               ("quillark-genmodel-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// Frees the model with llama_model_free on every way out of a test, including an ASSERT that
// returns early.
struct ModelDeleter {
    void operator()(llama_model* m) const { llama_model_free(m); }
};
using ModelPtr = std::unique_ptr<llama_model, ModelDeleter>;

// Loads with the default parameters. A failed load gives an empty ModelPtr, which the tests check
// with ASSERT_TRUE before they use it.
ModelPtr load(const fs::path& path) {
    return ModelPtr(llama_model_load_from_file(path.c_str(), llama_model_default_params()));
}

TEST_F(GenModelTest, TextModelsLoadWithTheRequestedWidthsAndTypes) {
    struct Case {
        std::uint32_t outputWidth;
        ggml_type type;
    };
    // Two F32 widths and one Q8_0 case: the output width must follow the options while the input
    // width stays 64.
    for (const Case c :
         {Case{512, GGML_TYPE_F32}, Case{768, GGML_TYPE_F32}, Case{256, GGML_TYPE_Q8_0}}) {
        // Each round writes over the same path; the previous round's model was already freed when
        // its iteration ended.
        const fs::path path = dir_ / "text.gguf";
        TextModelOptions options;
        options.shape.outputWidth = c.outputWidth;
        options.type = c.type;
        writeTextModel(path, options);
        ModelPtr model = load(path);
        ASSERT_TRUE(model) << c.outputWidth;
        EXPECT_EQ(llama_model_n_embd_out(model.get()), static_cast<int>(c.outputWidth));
        EXPECT_EQ(llama_model_n_embd_inp(model.get()), 64);
        const llama_vocab* vocab = llama_model_get_vocab(model.get());
        EXPECT_EQ(llama_vocab_bos(vocab), 2);
        EXPECT_EQ(llama_vocab_eos(vocab), 1);
        // One token per byte plus BOS and EOS keeps token counts easy to reason about.
        llama_token tokens[32];
        // "x x x" is 5 bytes, and with BOS and EOS added that gives 5 + 2 = 7 tokens.
        EXPECT_EQ(llama_tokenize(vocab, "x x x", 5, tokens, 32, true, true), 7);
    }
}

TEST_F(GenModelTest, SameSeedGivesSameBytesAndAnotherSeedDoesNot) {
    TextModelOptions options;
    writeTextModel(dir_ / "a.gguf", options);
    writeTextModel(dir_ / "b.gguf", options);
    // Only the seed differs for c, so any difference in its bytes comes from the seed alone.
    options.seed = 2;
    writeTextModel(dir_ / "c.gguf", options);
    EXPECT_EQ(readAll(dir_ / "a.gguf"), readAll(dir_ / "b.gguf"));
    EXPECT_NE(readAll(dir_ / "a.gguf"), readAll(dir_ / "c.gguf"));
}

TEST_F(GenModelTest, ProjectorLoadsOverTheTextModelAndFakeAudioDoesNot) {
    writeTextModel(dir_ / "text.gguf", {});
    writeProjector(dir_ / "mmproj.gguf", {});
    ProjectorOptions audio;
    audio.fakeAudio = true;
    writeProjector(dir_ / "audio.gguf", audio);
    ModelPtr model = load(dir_ / "text.gguf");
    ASSERT_TRUE(model);

    mtmd_context_params params = mtmd_context_params_default();
    params.print_timings = false;
    // The plain projector must load over the text model and report vision but not audio.
    mtmd_context* plain = mtmd_init_from_file((dir_ / "mmproj.gguf").c_str(), model.get(), params);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(mtmd_support_vision(plain));
    EXPECT_FALSE(mtmd_support_audio(plain));
    mtmd_free(plain);
    // mtmd must reject the fake-audio projector at init, so the call returns null and nothing is
    // left to free.
    EXPECT_EQ(mtmd_init_from_file((dir_ / "audio.gguf").c_str(), model.get(), params), nullptr);
}

// What the header promises the trimming code: dropping the audio half of the
// fake-audio file the way a trimmer does gives the plain file byte for byte.
TEST_F(GenModelTest, TrimmedFakeAudioProjectorEqualsThePlainOne) {
    writeProjector(dir_ / "mmproj.gguf", {});
    ProjectorOptions audio;
    audio.fakeAudio = true;
    writeProjector(dir_ / "audio.gguf", audio);

    ggml_context* data = nullptr;
    // no_alloc is false and the context comes back in data, so the tensor contents are loaded and
    // can be copied into the trimmed file.
    gguf_context* source = gguf_init_from_file((dir_ / "audio.gguf").c_str(), {false, &data});
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(gguf_get_val_bool(source, gguf_find_key(source, "clip.has_audio_encoder")));
    gguf_context* trimmed = gguf_init_empty();
    // Copies every key-value from the source first, then turns the audio flag off in the copy.
    gguf_set_kv(trimmed, source);
    gguf_set_val_bool(trimmed, "clip.has_audio_encoder", false);
    int dropped = 0;
    for (std::int64_t i = 0; i < gguf_get_n_tensors(source); ++i) {
        const std::string name = gguf_get_tensor_name(source, i);
        // Audio encoder and audio projector tensors carry the "a." and "mm.a." prefixes; every
        // other tensor is added in the source's order.
        if (name.starts_with("a.") || name.starts_with("mm.a.")) {
            ++dropped;
            continue;
        }
        gguf_add_tensor(trimmed, ggml_get_tensor(data, name.c_str()));
    }
    // The false argument writes the tensor data as well as the metadata, so the whole file can be
    // compared.
    ASSERT_TRUE(gguf_write_to_file(trimmed, (dir_ / "trimmed.gguf").c_str(), false));
    gguf_free(trimmed);
    gguf_free(source);
    ggml_free(data);

    // Exactly three audio tensors are expected in the fake-audio file.
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(readAll(dir_ / "trimmed.gguf"), readAll(dir_ / "mmproj.gguf"));
}

TEST_F(GenModelTest, CommandLineWritesFilesAndRejectsBadArguments) {
    const std::string tool = QUILLARK_GENMODEL;
    const std::string text = (dir_ / "nan.gguf").string();
    const std::string audio = (dir_ / "audio.gguf").string();
    // Single quotes keep each path a single shell argument even if it contains spaces.
    EXPECT_EQ(std::system((tool + " text '" + text + "' --output nan --n-embd-out 768").c_str()),
              0);
    EXPECT_EQ(std::system((tool + " mmproj '" + audio + "' --fake-audio").c_str()), 0);
    EXPECT_TRUE(fs::exists(text));
    EXPECT_TRUE(fs::exists(audio));
    // --fake-audio is accepted by the mmproj command, but the text command must reject it with
    // exit status 2; stderr is discarded.
    const int bad = std::system((tool + " text x.gguf --fake-audio 2>/dev/null").c_str());
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS decode it before the exit
    // code is compared.
    EXPECT_TRUE(WIFEXITED(bad));
    EXPECT_EQ(WEXITSTATUS(bad), 2);
}

}  // namespace
}  // namespace quillark::genmodel
