/*
 * Builds a small GGUF vision-projector file from a ProjectorShape. visionTensors lists each
 * tensor's name and dimensions, withFakeAudio can add three audio tensors among them, and
 * writeKeys sets the metadata. writeProjector then sizes one ggml context, fills each tensor with
 * RandomFill bytes keyed by its name, and hands the result to the gguf writer. Because a tensor's
 * bytes depend only on its name, type, shape and the seed, adding audio tensors leaves the vision
 * tensors' bytes unchanged.
 */
#include "genmodel/ProjectorWriter.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gguf.h>

#include "genmodel/RandomFill.h"

namespace quillark::genmodel {

namespace {

struct GgufDeleter {
    void operator()(gguf_context* ctx) const { gguf_free(ctx); }
};
struct GgmlDeleter {
    void operator()(ggml_context* ctx) const { ggml_free(ctx); }
};

struct TensorLayout {
    std::string name;
    std::vector<std::int64_t> ne;
    bool matrix = false;  // takes the file's matrix type
};

// Tensors are listed in file order: four shared ones, fourteen per layer, then the projection. The
// tiny shape with one layer gives 19 tensors, and the real shape gives 4 + 16×14 + 1 = 229.
// headDim is width over heads, for example 32/2 = 16 or 768/12 = 64.
std::vector<TensorLayout> visionTensors(const ProjectorShape& s) {
    const std::int64_t e = s.width;
    const std::int64_t f = s.feedForward;
    const std::int64_t headDim = e / s.heads;
    std::vector<TensorLayout> out = {
        {"v.patch_embd.weight", {16, 16, 3, e}},
        {"v.position_embd.weight", {e, s.positions, 2}},
        {"v.std_bias", {e}},
        {"v.std_scale", {e}},
    };
    for (std::uint32_t i = 0; i < s.layers; ++i) {
        const std::string p = "v.blk." + std::to_string(i) + ".";
        out.push_back({p + "ln1.weight", {e}});
        out.push_back({p + "ln2.weight", {e}});
        out.push_back({p + "attn_post_norm.weight", {e}});
        out.push_back({p + "ffn_post_norm.weight", {e}});
        out.push_back({p + "attn_q.weight", {e, e}, true});
        out.push_back({p + "attn_k.weight", {e, e}, true});
        out.push_back({p + "attn_v.weight", {e, e}, true});
        out.push_back({p + "attn_out.weight", {e, e}, true});
        out.push_back({p + "attn_q_norm.weight", {headDim}});
        out.push_back({p + "attn_k_norm.weight", {headDim}});
        out.push_back({p + "ffn_gate.weight", {e, f}, true});
        out.push_back({p + "ffn_up.weight", {e, f}, true});
        out.push_back({p + "ffn_down.weight", {f, e}, true});
        out.push_back({p + "out_scale.weight", {1}});
    }
    out.push_back({"mm.input_projection.weight", {e, s.textEmbedding}, true});
    return out;
}

// The audio half of the published file is replaced by three small stand-ins at
// the start, middle and end, so a trimmer must drop tensors wherever they sit.
std::vector<TensorLayout> withFakeAudio(std::vector<TensorLayout> vision) {
    std::vector<TensorLayout> out;
    out.push_back({"a.blk.0.attn_q.weight", {32, 32}});
    // With 19 vision tensors, middle is 9, so the mm.a tensor lands just before the tenth vision
    // tensor.
    const std::size_t middle = vision.size() / 2;
    for (std::size_t i = 0; i < vision.size(); ++i) {
        if (i == middle) {
            out.push_back({"mm.a.input_projection.weight", {32, 40}});
        }
        out.push_back(vision[i]);
    }
    out.push_back({"a.conv1d.0.weight", {3, 8, 32}});
    return out;
}

// The keys are set in the same order whether or not audio is faked, and only the final boolean
// differs; the audio keys are written either way.
void writeKeys(gguf_context* g, const ProjectorOptions& o) {
    const ProjectorShape& s = o.shape;
    const float mean[3] = {0.5f, 0.5f, 0.5f};
    const float std[3] = {0.5f, 0.5f, 0.5f};
    gguf_set_val_str(g, "general.architecture", "clip");
    gguf_set_val_str(g, "general.type", "mmproj");
    gguf_set_val_str(g, "general.name", "quillark generated test projector");
    gguf_set_val_bool(g, "clip.has_vision_encoder", true);
    gguf_set_val_str(g, "clip.vision.projector_type", "gemma4v");
    gguf_set_val_u32(g, "clip.vision.image_size", 224);
    gguf_set_val_u32(g, "clip.vision.patch_size", 16);
    gguf_set_val_u32(g, "clip.vision.embedding_length", s.width);
    gguf_set_val_u32(g, "clip.vision.feed_forward_length", s.feedForward);
    gguf_set_val_u32(g, "clip.vision.block_count", s.layers);
    gguf_set_val_u32(g, "clip.vision.attention.head_count", s.heads);
    gguf_set_val_f32(g, "clip.vision.attention.layer_norm_epsilon", 1e-6f);
    gguf_set_val_u32(g, "clip.vision.projection_dim", s.textEmbedding);
    gguf_set_arr_data(g, "clip.vision.image_mean", GGUF_TYPE_FLOAT32, mean, 3);
    gguf_set_arr_data(g, "clip.vision.image_std", GGUF_TYPE_FLOAT32, std, 3);
    gguf_set_val_bool(g, "clip.use_gelu", true);
    gguf_set_val_str(g, "clip.audio.projector_type", "gemma4a");
    gguf_set_val_u32(g, "clip.audio.embedding_length", 32);
    gguf_set_val_u32(g, "clip.audio.block_count", 1);
    gguf_set_val_u32(g, "clip.audio.projection_dim", s.textEmbedding);
    // Last, as a trimmer that rewrites this key leaves it.
    gguf_set_val_bool(g, "clip.has_audio_encoder", o.fakeAudio);
}

// The standardisation tensors get a zero bias and a unit scale. Every other name goes to
// defaultFillFor, which gives ones to the norm and scale tensors and random values to the rest.
Fill fillFor(const std::string& name) {
    if (name == "v.std_bias") {
        return Fill::zeros;
    }
    if (name == "v.std_scale") {
        return Fill::ones;
    }
    return defaultFillFor(name);
}

}  // namespace

ProjectorShape ProjectorShape::real() {
    ProjectorShape s;
    s.width = 768;
    s.layers = 16;
    s.feedForward = 3072;
    s.heads = 12;
    s.positions = 10240;
    s.textEmbedding = 768;
    return s;
}

void writeProjector(const std::string& path, const ProjectorOptions& options) {
    auto layouts = visionTensors(options.shape);
    if (options.fakeAudio) {
        layouts = withFakeAudio(std::move(layouts));
    }
    const RandomFill random(options.seed);

    // Each tensor's encoded size is rows times bytes per row, plus 64 bytes of headroom. For
    // example, {32, 64} in F32 is 128 bytes per row × 64 rows = 8192, plus 64.
    std::size_t dataSize = 0;
    for (const auto& layout : layouts) {
        std::int64_t count = 1;
        for (auto n : layout.ne) {
            count *= n;
        }
        const ggml_type type = layout.matrix ? options.type : GGML_TYPE_F32;
        dataSize += ggml_row_size(type, layout.ne[0]) * (count / layout.ne[0]) + 64;
    }
    // The context allocates the tensor data itself, so it needs the data bytes plus one tensor
    // header per tensor and one spare.
    ggml_init_params params{dataSize + ggml_tensor_overhead() * (layouts.size() + 1), nullptr,
                            false};
    std::unique_ptr<ggml_context, GgmlDeleter> ctx(ggml_init(params));
    std::unique_ptr<gguf_context, GgufDeleter> out(gguf_init_empty());
    if (!ctx || !out) {
        throw std::runtime_error("out of memory for the projector");
    }
    writeKeys(out.get(), options);

    for (const auto& layout : layouts) {
        ggml_type type = layout.matrix ? options.type : GGML_TYPE_F32;
        // A matrix whose row length is not a whole number of the type's blocks falls back to F32.
        // For example, a 48-wide row under Q8_0 does not fit its 32-value blocks.
        if (layout.ne[0] % ggml_blck_size(type) != 0) {
            type = GGML_TYPE_F32;
        }
        ggml_tensor* t =
            ggml_new_tensor(ctx.get(), type, static_cast<int>(layout.ne.size()), layout.ne.data());
        ggml_set_name(t, layout.name.c_str());
        // The bytes come already encoded in the tensor's final type. Their size matches the tensor
        // because both derive from the same type and row length.
        const auto bytes =
            random.bytes(layout.name, fillFor(layout.name), type, layout.ne[0], ggml_nelements(t));
        std::memcpy(t->data, bytes.data(), bytes.size());
        gguf_add_tensor(out.get(), t);
    }
    // Passing false writes the tensor data as well as the metadata.
    if (!gguf_write_to_file(out.get(), path.c_str(), false)) {
        throw std::runtime_error("could not write " + path);
    }
}

}  // namespace quillark::genmodel
