/*
 * Tests stripAudioEncoder, which writes a copy of a GGUF projector without the tensors whose names
 * start with "a." or "mm.a." and with clip.has_audio_encoder set to false. Fixtures are built with
 * ggml's own GGUF writer. writtenByGgml is the oracle: it loads the source with data, copies every
 * key, sets the flag, re-adds the kept tensors and writes the whole file. Tests compare keys,
 * tensor data, byte layout and alignment, a pinned digest, the errors for bad sources, and whether
 * the result loads in mtmd with vision but no audio.
 */
#include <gtest/gtest.h>

#include <ggml.h>
#include <gguf.h>
#include <llama.h>
#include <mtmd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"
#include "platform/Sha256.h"
#include "semantic/EmbedError.h"
#include "semantic/StripAudioEncoder.h"
#include "semantic/download/FileBytes.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

// Deleters so unique_ptr frees GGUF and ggml contexts on every exit path, including early returns
// from failed assertions.
struct GgufDeleter {
    void operator()(gguf_context* c) const { gguf_free(c); }
};
struct GgmlDeleter {
    void operator()(ggml_context* c) const { ggml_free(c); }
};
using Gguf = std::unique_ptr<gguf_context, GgufDeleter>;
using Ggml = std::unique_ptr<ggml_context, GgmlDeleter>;

struct OpenedGguf {
    Gguf gguf;
    Ggml ggml;
};

// withData sets no_alloc: false loads tensor data into the ggml context, true reads only metadata
// and tensor descriptions. A file that can't be parsed gives a null gguf pointer, which callers
// test before use.
OpenedGguf openGguf(const fs::path& path, bool withData) {
    ggml_context* ggml = nullptr;
    Gguf gguf(gguf_init_from_file(path.c_str(), {!withData, &ggml}));
    return {std::move(gguf), Ggml(ggml)};
}

struct TensorLayout {
    std::string name;
    ggml_type type;
    // Element counts per dimension, innermost first as ggml orders them. For Q8_0 the first count
    // must be a multiple of the 32-element block, hence 32 and 64 below.
    std::vector<std::int64_t> ne;
};

// A projector-like file: keys of every kind, vision and audio tensors of mixed
// types and sizes that are not multiples of the alignment.
struct FixtureLayout {
    // Value of "clip.has_audio_encoder"; no key when empty.
    std::optional<bool> audioKey = true;
    // Kept and dropped tensors alternate, so the output must keep the survivors in source order.
    // "mm.audio_like.weight" contains "audio" but does not start with "mm.a.", which shows that
    // the rule goes by prefix.
    std::vector<TensorLayout> tensors = {
        {"a.blk.0.attn_q.weight", GGML_TYPE_F16, {7, 5}},
        {"v.patch_embd.weight", GGML_TYPE_F32, {3, 5, 2}},
        {"v.blk.0.attn_q.weight", GGML_TYPE_Q8_0, {32, 3}},
        {"mm.a.input_projection.weight", GGML_TYPE_Q8_0, {64, 3}},
        {"v.blk.0.ln1.weight", GGML_TYPE_F16, {13}},
        {"mm.audio_like.weight", GGML_TYPE_F32, {3}},
        {"mm.input_projection.weight", GGML_TYPE_F32, {5, 7}},
        {"a.conv1d.0.weight", GGML_TYPE_F32, {9}},
    };
};

// The five tensors of the default layout that survive, in source order.
const std::vector<std::string> kKeptNames = {"v.patch_embd.weight", "v.blk.0.attn_q.weight",
                                             "v.blk.0.ln1.weight", "mm.audio_like.weight",
                                             "mm.input_projection.weight"};

void writeFixture(const fs::path& path, const FixtureLayout& layout) {
    // 4 MiB with allocation on, so each new tensor gets a data buffer that the loop below can
    // fill.
    Ggml ggml(ggml_init({4 * 1024 * 1024, nullptr, false}));
    Gguf gguf(gguf_init_empty());
    gguf_set_val_str(gguf.get(), "general.architecture", "clip");
    gguf_set_val_bool(gguf.get(), "clip.has_vision_encoder", true);
    if (layout.audioKey) {
        gguf_set_val_bool(gguf.get(), "clip.has_audio_encoder", *layout.audioKey);
    }
    gguf_set_val_str(gguf.get(), "clip.vision.projector_type", "gemma4v");
    gguf_set_val_u32(gguf.get(), "clip.vision.block_count", 1);
    gguf_set_val_f32(gguf.get(), "clip.vision.attention.layer_norm_epsilon", 1e-6f);
    gguf_set_val_i64(gguf.get(), "fixture.i64", -1234567890123);
    gguf_set_val_f64(gguf.get(), "fixture.f64", 0.125);
    const float mean[3] = {0.5f, 0.25f, 0.125f};
    gguf_set_arr_data(gguf.get(), "clip.vision.image_mean", GGUF_TYPE_FLOAT32, mean, 3);
    const char* words[] = {"a", "bc", ""};
    gguf_set_arr_str(gguf.get(), "fixture.words", words, 3);
    gguf_set_val_str(gguf.get(), "clip.audio.projector_type", "gemma4a");
    for (std::size_t t = 0; t < layout.tensors.size(); ++t) {
        const TensorLayout& tensor = layout.tensors[t];
        ggml_tensor* created = ggml_new_tensor(
            ggml.get(), tensor.type, static_cast<int>(tensor.ne.size()), tensor.ne.data());
        ggml_set_name(created, tensor.name.c_str());
        auto* bytes = static_cast<unsigned char*>(created->data);
        for (std::size_t i = 0; i < ggml_nbytes(created); ++i) {
            // Byte i of tensor t is (i*31 + t*17 + 1) mod 256, so tensors and positions differ;
            // for example, tensor 1 starts with 18, 49, 80.
            bytes[i] = static_cast<unsigned char>((i * 31 + t * 17 + 1) & 0xff);
        }
        gguf_add_tensor(gguf.get(), created);
    }
    ASSERT_TRUE(gguf_write_to_file(gguf.get(), path.c_str(), false));
}

// The same content written by ggml's whole-file writer from a fully loaded source.
std::string writtenByGgml(const fs::path& source, const fs::path& scratch) {
    OpenedGguf loaded = openGguf(source, true);
    Gguf out(gguf_init_empty());
    // Copies every key in source order, then sets the audio flag to false, as the stripped file
    // must have it.
    gguf_set_kv(out.get(), loaded.gguf.get());
    gguf_set_val_bool(out.get(), "clip.has_audio_encoder", false);
    for (std::int64_t i = 0; i < gguf_get_n_tensors(loaded.gguf.get()); ++i) {
        const std::string name = gguf_get_tensor_name(loaded.gguf.get(), i);
        // rfind at position 0 is a starts-with test. "mm.audio_like.weight" is kept because it
        // lacks the dot after "mm.a".
        if (name.rfind("a.", 0) != 0 && name.rfind("mm.a.", 0) != 0) {
            gguf_add_tensor(out.get(), ggml_get_tensor(loaded.ggml.get(), name.c_str()));
        }
    }
    EXPECT_TRUE(gguf_write_to_file(out.get(), scratch.c_str(), false));
    return test::readFile(scratch);
}

// Byte width of fixed-size GGUF scalar types; 0 for strings, arrays and anything else, which
// valueOf handles on their own paths.
std::size_t sizeOf(gguf_type type) {
    switch (type) {
        case GGUF_TYPE_UINT8:
        case GGUF_TYPE_INT8:
        case GGUF_TYPE_BOOL:
            return 1;
        case GGUF_TYPE_UINT16:
        case GGUF_TYPE_INT16:
            return 2;
        case GGUF_TYPE_UINT32:
        case GGUF_TYPE_INT32:
        case GGUF_TYPE_FLOAT32:
            return 4;
        case GGUF_TYPE_UINT64:
        case GGUF_TYPE_INT64:
        case GGUF_TYPE_FLOAT64:
            return 8;
        default:
            return 0;
    }
}

// A key's type and value in a comparable form.
std::string valueOf(const gguf_context* ctx, std::int64_t id) {
    // Each value renders as its type name, a colon, then raw bytes. Arrays add the element type
    // and count, then either '|'-prefixed strings or the raw element bytes. For example,
    // fixture.words ends in "[3]|a|bc|", where the final bar stands for the empty string.
    std::ostringstream out;
    const gguf_type type = gguf_get_kv_type(ctx, id);
    out << gguf_type_name(type) << ":";
    if (type == GGUF_TYPE_STRING) {
        out << gguf_get_val_str(ctx, id);
    } else if (type == GGUF_TYPE_ARRAY) {
        const gguf_type element = gguf_get_arr_type(ctx, id);
        const std::size_t n = gguf_get_arr_n(ctx, id);
        out << gguf_type_name(element) << "[" << n << "]";
        for (std::size_t i = 0; i < n; ++i) {
            if (element == GGUF_TYPE_STRING) {
                out << "|" << gguf_get_arr_str(ctx, id, i);
            }
        }
        if (element != GGUF_TYPE_STRING) {
            const auto* data = static_cast<const char*>(gguf_get_arr_data(ctx, id));
            out << std::string(data, n * sizeOf(element));
        }
    } else {
        const auto* data = static_cast<const char*>(gguf_get_val_data(ctx, id));
        out << std::string(data, sizeOf(type));
    }
    return out.str();
}

// Pairs each key with its rendered value in file order, so comparing two lists checks order as
// well as content.
std::vector<std::pair<std::string, std::string>> keysOf(const gguf_context* ctx) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (std::int64_t id = 0; id < gguf_get_n_kv(ctx); ++id) {
        keys.emplace_back(gguf_get_key(ctx, id), valueOf(ctx, id));
    }
    return keys;
}

class StripAudioEncoderTest : public ::testing::Test {
  protected:
    fs::path source() const { return temp_.path() / "mmproj-full.gguf"; }
    // The bad-source tests pre-fill this path to check that a failure removes it.
    fs::path output() const { return temp_.path() / "mmproj-vision.gguf.part"; }
    fs::path scratch() const { return temp_.path() / "oracle.gguf"; }

    test::TempDir temp_;
};

TEST_F(StripAudioEncoderTest, KeepsVisionTensorsAndEveryKeyWithAudioOff) {
    writeFixture(source(), {});

    stripAudioEncoder(source(), output());

    OpenedGguf in = openGguf(source(), false);
    OpenedGguf out = openGguf(output(), false);
    ASSERT_TRUE(out.gguf);
    // Expected: every source key unchanged and in order, except the audio flag, which must come
    // last and hold false. The flag is rendered through a scratch context so its form matches
    // valueOf.
    auto expectedKeys = keysOf(in.gguf.get());
    std::erase_if(expectedKeys, [](const auto& k) { return k.first == "clip.has_audio_encoder"; });
    Gguf flag(gguf_init_empty());
    gguf_set_val_bool(flag.get(), "clip.has_audio_encoder", false);
    expectedKeys.emplace_back("clip.has_audio_encoder", valueOf(flag.get(), 0));
    EXPECT_EQ(keysOf(out.gguf.get()), expectedKeys);

    const std::string sourceBytes = test::readFile(source());
    const std::string outputBytes = test::readFile(output());
    std::vector<std::string> names;
    // For each output tensor, finds it in the source by name and compares its type, all
    // GGML_MAX_DIMS extents and its data bytes.
    for (std::int64_t k = 0; k < gguf_get_n_tensors(out.gguf.get()); ++k) {
        const char* name = gguf_get_tensor_name(out.gguf.get(), k);
        names.push_back(name);
        const std::int64_t i = gguf_find_tensor(in.gguf.get(), name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(gguf_get_tensor_type(out.gguf.get(), k), gguf_get_tensor_type(in.gguf.get(), i));
        EXPECT_EQ(0, std::memcmp(gguf_get_tensor_ne(out.gguf.get(), k),
                                 gguf_get_tensor_ne(in.gguf.get(), i),
                                 GGML_MAX_DIMS * sizeof(std::int64_t)));
        const std::size_t size = gguf_get_tensor_size(in.gguf.get(), i);
        // A tensor's bytes start at the data section's offset plus the tensor's offset within that
        // section, taken in each file separately.
        EXPECT_EQ(outputBytes.substr(gguf_get_data_offset(out.gguf.get()) +
                                         gguf_get_tensor_offset(out.gguf.get(), k),
                                     size),
                  sourceBytes.substr(gguf_get_data_offset(in.gguf.get()) +
                                         gguf_get_tensor_offset(in.gguf.get(), i),
                                     size))
            << name;
    }
    EXPECT_EQ(names, kKeptNames);
}

// Sources the trimming must reproduce exactly as ggml's writer lays them out.
struct LayoutCase {
    const char* name;
    FixtureLayout layout;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class StripLayoutTest : public StripAudioEncoderTest,
                        public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(StripLayoutTest, MatchesGgmlWholeFileWriterByteForByte) {
    writeFixture(source(), GetParam().layout);

    stripAudioEncoder(source(), output());

    const std::string trimmed = test::readFile(output());
    // The whole output equals what ggml writes from the same source, so headers, padding and
    // tensor offsets all match.
    EXPECT_EQ(trimmed, writtenByGgml(source(), scratch()));
    OpenedGguf out = openGguf(output(), false);
    ASSERT_TRUE(out.gguf);
    // The file ends on an alignment boundary, so the padding after the last tensor must be written
    // too.
    EXPECT_EQ(trimmed.size() % gguf_get_alignment(out.gguf.get()), 0u);
}

// Three sources: the default mix; one already vision-only with the flag false, where no tensor is
// dropped; and one with only audio tensors, where none survive.
const LayoutCase kLayoutCases[] = {
    {"MixedVisionAndAudio", {}},
    {"AlreadyVisionOnly",
     {false,
      {{"v.patch_embd.weight", GGML_TYPE_F32, {3, 5, 2}},
       {"v.blk.0.attn_q.weight", GGML_TYPE_Q8_0, {32, 3}},
       {"mm.input_projection.weight", GGML_TYPE_F16, {5, 7}}}}},
    {"AudioTensorsOnly",
     {true,
      {{"a.blk.0.attn_q.weight", GGML_TYPE_F16, {7, 5}}, {"mm.a.fc.weight", GGML_TYPE_F32, {9}}}}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, StripLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The production digest of the trimmed file rests on ggml's writer layout; a
// llama.cpp upgrade that changes it must fail here before it fails for users.
TEST_F(StripAudioEncoderTest, LayoutOfThisGgmlIsPinned) {
    // The digest also depends on writeFixture's keys and byte pattern, so changing the default
    // fixture needs a new pinned value.
    writeFixture(source(), {});
    stripAudioEncoder(source(), output());
    EXPECT_EQ(Sha256::hexDigestOf(test::readFile(output())),
              "940e61351493234f01ad3151bd58ea993812db49f44278b15068a4df6c5c0a4b");
}

TEST_F(StripAudioEncoderTest, SourceWithoutKeptTensorsGivesAlignedMetadataOnly) {
    // The only tensor starts with "a.", so the output holds metadata only.
    writeFixture(source(), {true, {{"a.x.weight", GGML_TYPE_F32, {5}}}});

    stripAudioEncoder(source(), output());

    OpenedGguf out = openGguf(output(), false);
    ASSERT_TRUE(out.gguf);
    EXPECT_EQ(gguf_get_n_tensors(out.gguf.get()), 0);
    const auto size = fs::file_size(output());
    EXPECT_EQ(size % gguf_get_alignment(out.gguf.get()), 0u);
    // Only alignment padding may follow the metadata; for an alignment of 32 that is fewer than 32
    // bytes.
    EXPECT_LT(size - gguf_get_meta_size(out.gguf.get()), gguf_get_alignment(out.gguf.get()));
}

// Bad sources: the error names the source, and nothing is left at the output,
// not even what an earlier attempt put there.
struct BadSourceCase {
    const char* name;
    std::function<void(const fs::path& source)> make;
    std::string error;
};

void PrintTo(const BadSourceCase& c, std::ostream* out) {
    *out << c.name;
}

// Cuts the file the given number of bytes past the start of the named tensor's data. For example,
// v.blk.0.ln1.weight is 13 F16 values, or 26 bytes, so a cut at 3 keeps 3 of them and drops
// everything after.
void truncateAt(const fs::path& path, const std::string& tensor, std::size_t into) {
    OpenedGguf in = openGguf(path, false);
    const std::int64_t i = gguf_find_tensor(in.gguf.get(), tensor.c_str());
    fs::resize_file(path, gguf_get_data_offset(in.gguf.get()) +
                              gguf_get_tensor_offset(in.gguf.get(), i) + into);
}

class StripBadSourceTest : public StripAudioEncoderTest,
                           public ::testing::WithParamInterface<BadSourceCase> {};

TEST_P(StripBadSourceTest, FailsAndLeavesNoOutput) {
    GetParam().make(source());
    // Stale content at the output, which a failed strip must also remove.
    test::writeFile(output(), "left from an earlier attempt");

    try {
        stripAudioEncoder(source(), output());
        FAIL() << "expected an error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), GetParam().error);
    }
    EXPECT_FALSE(fs::exists(output()));
}

// Unparseable, missing and cut-short files give the read error. A source without the audio flag
// key is rejected as the wrong kind of model. Cuts inside kept tensor data give the truncation
// error; mm.input_projection.weight is 35 F32 values, or 140 bytes, so the last case keeps only 10
// of them.
const BadSourceCase kBadSources[] = {
    {"NotGguf", [](const fs::path& p) { test::writeFile(p, "this is not a model file\n"); },
     "Can't read mmproj-full.gguf"},
    {"Missing", [](const fs::path&) {}, "Can't read mmproj-full.gguf"},
    {"CutInsideTheHeader",
     [](const fs::path& p) {
         writeFixture(p, {});
         fs::resize_file(p, 40);
     },
     "Can't read mmproj-full.gguf"},
    {"NoAudioEncoderKey", [](const fs::path& p) { writeFixture(p, {std::nullopt}); },
     "mmproj-full.gguf is not an EmbeddingGemma 2 mmproj"},
    {"CutInsideAKeptTensor",
     [](const fs::path& p) {
         writeFixture(p, {});
         truncateAt(p, "v.blk.0.ln1.weight", 3);
     },
     "mmproj-full.gguf is truncated"},
    {"CutInsideTheLastKeptTensor",
     [](const fs::path& p) {
         writeFixture(p, {});
         truncateAt(p, "mm.input_projection.weight", 10);
     },
     "mmproj-full.gguf is truncated"},
};

INSTANTIATE_TEST_SUITE_P(BadSources, StripBadSourceTest, ::testing::ValuesIn(kBadSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StripAudioEncoderTest, TrimmedGeneratedProjectorLoadsInMtmd) {
    const fs::path text = temp_.path() / "text.gguf";
    const fs::path plain = temp_.path() / "plain.gguf";
    // A text model is written only because mtmd_init_from_file takes one alongside the projector.
    genmodel::writeTextModel(text.string(), {});
    genmodel::ProjectorOptions projector;
    projector.type = GGML_TYPE_Q8_0;
    projector.fakeAudio = true;
    genmodel::writeProjector(source().string(), projector);
    projector.fakeAudio = false;
    genmodel::writeProjector(plain.string(), projector);

    stripAudioEncoder(source(), output());

    EXPECT_EQ(test::readFile(output()), test::readFile(plain));
    // The backend is initialised before any model load; the context, the model and the backend are
    // freed in reverse order at the end.
    llama_backend_init();
    llama_model* model = llama_model_load_from_file(text.c_str(), llama_model_default_params());
    ASSERT_NE(model, nullptr);
    mtmd_context_params params = mtmd_context_params_default();
    params.use_gpu = false;
    params.print_timings = false;
    params.warmup = false;
    mtmd_context* context = mtmd_init_from_file(output().c_str(), model, params);
    ASSERT_NE(context, nullptr);
    // The trimmed file loads with vision support and no audio encoder.
    EXPECT_TRUE(mtmd_support_vision(context));
    EXPECT_FALSE(mtmd_support_audio(context));
    mtmd_free(context);
    llama_model_free(model);
    llama_backend_free();
}

}  // namespace
}  // namespace quillark
