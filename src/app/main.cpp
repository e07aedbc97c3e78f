#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/linux/StderrLog.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "semantic/IndexHelperProcess.h"

namespace {

// The index helper role: no interface and no display, only the request loop.
int runIndexHelper(int argc, char** argv) {
    std::vector<std::string> paths(argv + 2, argv + argc);
    quillark::StderrLog log;
    quillark::TesseractTextRecognizer recognizer;
    return quillark::IndexHelperProcess::runHelper(
        paths, recognizer, quillark::IndexHelperProcess::defaultImageEmbedderFactory(log));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--index-helper") {
        return runIndexHelper(argc, argv);
    }
    std::fputs(
        "Quillark: the desktop interface is not built yet; this build holds the clip store, "
        "capture, search and the semantic index as libraries with their tests.\n",
        stdout);
    return 0;
}
