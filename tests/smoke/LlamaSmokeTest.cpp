// Proves on every run that the llama.cpp build from scripts/setup links and works.
#include <gtest/gtest.h>

#include <ggml.h>
#include <gguf.h>
#include <llama.h>
#include <mtmd.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(LlamaBuild, WritesAndReadsGguf) {
    llama_backend_init();
    EXPECT_STREQ(mtmd_default_marker(), "<__media__>");

    const auto path = std::filesystem::temp_directory_path() /
                      ("quillark-smoke-" + std::to_string(::getpid()) + ".gguf");
    ggml_init_params params{16 * 1024, nullptr, false};
    ggml_context* ctx = ggml_init(params);
    ggml_tensor* t = ggml_new_tensor_1d(ctx, GGML_TYPE_F32, 4);
    ggml_set_name(t, "smoke.weight");
    for (int i = 0; i < 4; ++i) {
        static_cast<float*>(t->data)[i] = 0.5f * i;
    }
    gguf_context* out = gguf_init_empty();
    gguf_set_val_str(out, "general.architecture", "smoke");
    gguf_set_val_u32(out, "smoke.answer", 42);
    gguf_add_tensor(out, t);
    ASSERT_TRUE(gguf_write_to_file(out, path.c_str(), false));
    gguf_free(out);
    ggml_free(ctx);

    ggml_context* data = nullptr;
    gguf_context* in = gguf_init_from_file(path.c_str(), {false, &data});
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(gguf_get_val_u32(in, gguf_find_key(in, "smoke.answer")), 42u);
    ASSERT_EQ(gguf_get_n_tensors(in), 1);
    ggml_tensor* back = ggml_get_tensor(data, "smoke.weight");
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(static_cast<const float*>(back->data)[3], 1.5f);
    gguf_free(in);
    ggml_free(data);
    std::filesystem::remove(path);
    llama_backend_free();
}

}  // namespace
