// quillark-genmodel: writes small random-weight model files for tests and
// benchmarks, so that no model file is ever committed.
//
//   quillark-genmodel text   OUT.gguf [--preset tiny|real] [--type f32|f16|q8_0]
//                                     [--n-embd-out N] [--output random|nan|zero] [--seed N]
//   quillark-genmodel mmproj OUT.gguf [--preset tiny|real] [--type f32|f16|q8_0]
//                                     [--n-embd-text N] [--fake-audio] [--seed N]
//
// text    a "gemma-embedding2" text model. --preset tiny (default: width 64, 2 layers,
//         byte vocabulary, F32, a few hundred kB, written in milliseconds) or real
//         (the published dimensions: width 768, 24 layers, 262,144 tokens; Q8_0 by
//         default, about 345 MB, a few seconds). --n-embd-out sets the width of the
//         pooled vector (default 512; e.g. 768 or 256 for the wider and narrower
//         cases); --output nan / zero makes every pooled vector non-finite / all zero.
// mmproj  a "gemma4v" vision projector ("clip" file) for that text model.
//         --n-embd-text must equal the text model's width (default: 64 for tiny,
//         768 for real). --fake-audio adds clip.has_audio_encoder = true, clip.audio
//         keys and the tensors a.blk.0.attn_q.weight (first), mm.a.input_projection.weight
//         (middle) and a.conv1d.0.weight (last): the untrimmed input of the vision
//         encoder trimming. Trimming it gives, byte for byte, the plain projector of
//         the same --seed (whose clip.has_audio_encoder = false is its last key).
//
// The same arguments always give the same bytes (default --seed 1). Exit status:
// 0 written, 1 failed (message on stderr), 2 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <llama.h>

#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"

namespace {

using namespace quillark::genmodel;

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr,
                 "quillark-genmodel: %s\n"
                 "usage: quillark-genmodel text OUT [--preset tiny|real] [--type f32|f16|q8_0]\n"
                 "                                  [--n-embd-out N] [--output random|nan|zero]"
                 " [--seed N]\n"
                 "       quillark-genmodel mmproj OUT [--preset tiny|real] [--type f32|f16|q8_0]\n"
                 "                                    [--n-embd-text N] [--fake-audio]"
                 " [--seed N]\n",
                 problem.c_str());
    std::exit(2);
}

std::uint64_t number(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') {
        usage(flag + " needs a number, not \"" + text + "\"");
    }
    return value;
}

ggml_type typeNamed(const std::string& name) {
    if (name == "f32") {
        return GGML_TYPE_F32;
    }
    if (name == "f16") {
        return GGML_TYPE_F16;
    }
    if (name == "q8_0") {
        return GGML_TYPE_Q8_0;
    }
    usage("unknown --type " + name);
}

struct Arguments {
    std::string kind;
    std::string out;
    bool real = false;
    std::optional<ggml_type> type;
    std::optional<std::uint32_t> width;  // --n-embd-out or --n-embd-text
    OutputWeights output = OutputWeights::random;
    bool fakeAudio = false;
    std::uint64_t seed = 1;
};

Arguments parse(int argc, char** argv) {
    if (argc < 3) {
        usage("missing arguments");
    }
    Arguments a;
    a.kind = argv[1];
    a.out = argv[2];
    if (a.kind != "text" && a.kind != "mmproj") {
        usage("the first argument is text or mmproj");
    }
    for (int i = 3; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(flag + " needs a value");
            }
            return argv[++i];
        };
        if (flag == "--preset") {
            const std::string preset = value();
            if (preset != "tiny" && preset != "real") {
                usage("unknown --preset " + preset);
            }
            a.real = preset == "real";
        } else if (flag == "--type") {
            a.type = typeNamed(value());
        } else if (flag == "--seed") {
            a.seed = number(flag, value());
        } else if (flag == "--n-embd-out" && a.kind == "text") {
            a.width = static_cast<std::uint32_t>(number(flag, value()));
        } else if (flag == "--n-embd-text" && a.kind == "mmproj") {
            a.width = static_cast<std::uint32_t>(number(flag, value()));
        } else if (flag == "--output" && a.kind == "text") {
            const std::string how = value();
            if (how == "nan") {
                a.output = OutputWeights::nan;
            } else if (how == "zero") {
                a.output = OutputWeights::zeros;
            } else if (how != "random") {
                usage("unknown --output " + how);
            }
        } else if (flag == "--fake-audio" && a.kind == "mmproj") {
            a.fakeAudio = true;
        } else {
            usage("unknown option " + flag + " for " + a.kind);
        }
    }
    return a;
}

// llama.cpp's progress dots and info lines are noise here; its warnings and
// errors explain a failure.
void quietLog(ggml_log_level level, const char* text, void*) {
    if (level >= GGML_LOG_LEVEL_WARN && level != GGML_LOG_LEVEL_CONT && text != nullptr) {
        std::fputs(text, stderr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments a = parse(argc, argv);
    llama_log_set(quietLog, nullptr);
    const ggml_type defaultType = a.real ? GGML_TYPE_Q8_0 : GGML_TYPE_F32;
    try {
        if (a.kind == "text") {
            TextModelOptions o;
            o.shape = a.real ? TextModelShape::real() : TextModelShape::tiny();
            o.type = a.type.value_or(defaultType);
            o.output = a.output;
            o.seed = a.seed;
            if (a.width) {
                o.shape.outputWidth = *a.width;
            }
            writeTextModel(a.out, o);
        } else {
            ProjectorOptions o;
            o.shape = a.real ? ProjectorShape::real() : ProjectorShape::tiny();
            o.type = a.type.value_or(defaultType);
            o.fakeAudio = a.fakeAudio;
            o.seed = a.seed;
            if (a.width) {
                o.shape.textEmbedding = *a.width;
            }
            writeProjector(a.out, o);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillark-genmodel: %s\n", e.what());
        return 1;
    }
    return 0;
}
