// A stand-in for the application, for the test that the index helper dies
// with it: starts the real helper from a thread that ends at once, prints the
// helper's pid, then waits for the helper to read a large picture. Arguments:
// the executable, a small picture and a large one.
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "fakes/FakeClock.h"
#include "fakes/MemoryLog.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "semantic/IndexHelper.h"

int main(int argc, char** argv) {
    using namespace quillark;
    if (argc != 4) {
        return 2;
    }
    PosixChildProcessLauncher launcher(argv[1]);
    test::FakeClock clock;
    test::MemoryLog log;
    IndexHelper helper("text.gguf", "vision.gguf", launcher, clock,
                       Logger(log, LogCategory::indexing));
    // As in the application, where each OCR pass has a thread of its own.
    std::thread([&] { helper.recognizeText(argv[2]); }).join();
    std::printf("%d\n", helper.childPid().value_or(0));
    std::fflush(stdout);
    helper.recognizeText(argv[3]);
    std::printf("done\n");
    std::fflush(stdout);
    ::pause();
    return 0;
}
