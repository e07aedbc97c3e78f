#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Eventually.h"
#include "platform/TextImage.h"
#include "platform/linux/PosixChildProcessLauncher.h"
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

// The application is killed while its helper reads a full page of text (many
// seconds of work); the helper was started by a thread that has ended since.
TEST(IndexHelperLifetimeTest, HelperEndsSoonAfterItsApplicationIsKilledWhileBusy) {
    TempDir dir;
    const std::string small = dir.file("small.png");
    const std::string page = dir.file("page.png");
    test::writeTextPng(small, {"Hello"}, 300, 120);
    constexpr int kLines = 90;
    const std::vector<std::string> lines(
        kLines, "Pack my box with five dozen liquor jugs, then weigh 7302 of them twice");
    test::writeTextPng(page, lines, 1400, 60 * kLines + 60);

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

}  // namespace
}  // namespace quillark
