#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Eventually.h"
#include "platform/TextImage.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "semantic/IndexHelperProtocol.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::TempDir;

// Gone, or a zombie that nobody reaps: either way it runs no more.
bool ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::string readLine(ChildProcess& child) {
    std::string text;
    std::array<char, 1> byte;
    while (child.read(byte, 120s) == 1 && byte[0] != '\n') {
        text += byte[0];
    }
    return text;
}

// A page of text: 90 lines are many seconds of work.
std::string writePage(TempDir& dir, int lines) {
    const std::string page = dir.file("page-" + std::to_string(lines) + ".png");
    const std::vector<std::string> text(
        static_cast<std::size_t>(lines),
        "Pack my box with five dozen liquor jugs, then weigh 7302 of them twice");
    test::writeTextPng(page, text, 1400, 60 * lines + 60);
    return page;
}

// The application is killed while its helper reads a full page of text; the
// helper was started by a thread that has ended since.
TEST(IndexHelperLifetimeTest, HelperEndsSoonAfterItsApplicationIsKilledWhileBusy) {
    TempDir dir;
    const std::string small = dir.file("small.png");
    test::writeTextPng(small, {"Hello"}, 300, 120);
    const std::string page = writePage(dir, 90);

    PosixChildProcessLauncher launcher(HELPER_PARENT);
    auto application =
        launcher.launch({QUILLARK_EXECUTABLE, small, page}, launcher.currentEnvironment());
    const int helper = std::stoi("0" + readLine(*application));
    ASSERT_GT(helper, 0);

    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(ended(helper)) << "the helper must outlive the thread that started it";
    std::array<char, 16> reply;
    EXPECT_THROW(application->read(reply, 0ms), ChildProcess::Timeout)
        << "the page was read too soon for this test to show anything";

    ASSERT_EQ(::kill(application->pid(), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return ended(helper); }, 5s)) << "helper " << helper;
    if (!ended(helper)) {
        ::kill(helper, SIGKILL);
    }
}

// The application lets go of its helper while it reads a full page (its
// reply took too long, or the application quits in order): the helper ends
// with the connection rather than read the page for nobody, although its
// parent lives on. A client that only ends its input still gets its reply.
TEST(IndexHelperLifetimeTest, HelperEndsSoonAfterItsClientLetsGoWhileBusy) {
    TempDir dir;
    // Long enough that the launcher never kills a child it let go of here.
    PosixChildProcessLauncher launcher(QUILLARK_EXECUTABLE, 120s);
    const auto start = [&](const std::string& page) {
        auto helper = launcher.launch({"--index-helper", "text.gguf", "vision.gguf"},
                                      launcher.currentEnvironment());
        helper->write(encodeRequest({"ocr", page}) + "\n");
        std::this_thread::sleep_for(300ms);
        std::array<char, 16> reply;
        EXPECT_THROW(helper->read(reply, 0ms), ChildProcess::Timeout)
            << "the page was read too soon for this test to show anything";
        return helper;
    };

    auto halfClosed = start(writePage(dir, 12));
    halfClosed->closeInput();
    EXPECT_TRUE(decodeResponse(readLine(*halfClosed)).text.has_value());
    // Then it ends at the end of its input, its replies' reader still there.
    const int answered = halfClosed->pid();
    EXPECT_TRUE(eventually([&] { return ended(answered); }, 5s)) << "helper " << answered;

    auto abandoned = start(writePage(dir, 90));
    const int pid = abandoned->pid();
    abandoned.reset();
    EXPECT_TRUE(eventually([&] { return ended(pid); }, 5s)) << "helper " << pid;
    if (!ended(pid)) {
        ::kill(pid, SIGKILL);
    }
}

std::size_t threadsOf(int pid) {
    const std::filesystem::path tasks("/proc/" + std::to_string(pid) + "/task");
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}

// The helper runs with the two OpenMP threads its client grants it for
// embedding; recognising text starts no second thread (the OpenMP runtime
// keeps the threads of a team it has started, so they can be counted after).
TEST(IndexHelperLifetimeTest, RecognitionStartsNoSecondThread) {
    TempDir dir;
    const std::string note = dir.file("note.txt");
    std::ofstream(note) << "no picture";
    PosixChildProcessLauncher launcher(QUILLARK_EXECUTABLE);
    std::vector<std::string> environment;
    for (std::string& entry : launcher.currentEnvironment()) {
        if (entry.rfind("OMP_THREAD_LIMIT=", 0) != 0) {
            environment.push_back(std::move(entry));
        }
    }
    environment.emplace_back("OMP_THREAD_LIMIT=2");
    auto helper = launcher.launch({"--index-helper", "text.gguf", "vision.gguf"}, environment);
    // Its answer to a file that is no picture: the helper is up and idle.
    helper->write(encodeRequest({"ocr", note}) + "\n");
    ASSERT_TRUE(decodeResponse(readLine(*helper)).error.has_value());
    const std::size_t idle = threadsOf(helper->pid());

    helper->write(encodeRequest({"ocr", writePage(dir, 12)}) + "\n");
    EXPECT_TRUE(decodeResponse(readLine(*helper)).text.has_value());
    EXPECT_EQ(threadsOf(helper->pid()), idle);
    helper->closeInput();
}

}  // namespace
}  // namespace quillark
