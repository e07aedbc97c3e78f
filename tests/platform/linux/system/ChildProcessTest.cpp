/*
 * Tests PosixChildProcessLauncher against real programs: a launcher is built for one executable,
 * and each launch() gives a child with a writable input pipe, a readable output pipe and a pid.
 * The tests expect read() to wait up to a timeout and throw ChildProcess::Timeout when nothing
 * comes, and to return 0 once the child's output has closed. They also expect failed launches and
 * writes to a dead child to throw std::system_error, and the launcher to reap every child, killing
 * one that outlives its grace period.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/Eventually.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::eventually;

// Reads until read() returns 0, which the tests take as the end of the child's output; a child
// that stays silent for 10 s would throw Timeout out of the test instead.
std::string readAll(ChildProcess& child) {
    std::string out;
    std::array<char, 4096> chunk;
    while (std::size_t n = child.read(chunk, 10s)) {
        out.append(chunk.data(), n);
    }
    return out;
}

// A child that has exited but not been reaped still has a /proc entry as a zombie, so this holds
// only once the child has really been waited for.
bool processGone(int pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(PosixChildProcessTest, PipesCarryInputAndOutput) {
    PosixChildProcessLauncher launcher("/bin/cat");
    auto child = launcher.launch({}, {});
    child->write("hello\nworld\n");
    child->closeInput();
    EXPECT_EQ(readAll(*child), "hello\nworld\n");
}

TEST(PosixChildProcessTest, ChildGetsExactlyTheEnvironmentAndArgumentsGiven) {
    PosixChildProcessLauncher launcher("/usr/bin/env");
    // The environment list is passed whole, so env prints only these two entries and nothing from
    // this test process.
    auto child = launcher.launch({}, {"ALPHA=1", "BETA=two words"});
    EXPECT_EQ(readAll(*child), "ALPHA=1\nBETA=two words\n");

    PosixChildProcessLauncher echo("/bin/echo");
    auto echoed = echo.launch({"a b", "c"}, {});
    EXPECT_EQ(readAll(*echoed), "a b c\n");
}

TEST(PosixChildProcessTest, CurrentEnvironmentListsThisProcess) {
    ::setenv("QUILLARK_CHILD_PROCESS_TEST", "yes", 1);
    // Built without an executable, since only currentEnvironment is called on it.
    PosixChildProcessLauncher launcher;
    auto environment = launcher.currentEnvironment();
    EXPECT_NE(std::find(environment.begin(), environment.end(), "QUILLARK_CHILD_PROCESS_TEST=yes"),
              environment.end());
}

TEST(PosixChildProcessTest, ChildInheritsOnlyItsStandardStreams) {
    // A descriptor opened without close-on-exec must still not leak.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    PosixChildProcessLauncher launcher("/bin/sh");
    // $$ is the shell's own pid, so this lists the shell's descriptors rather than those ls opens
    // for itself; any inherited descriptor such as leaky would show up as a fourth entry.
    auto child = launcher.launch({"-c", "ls /proc/$$/fd"}, {});
    EXPECT_EQ(readAll(*child), "0\n1\n2\n");
    ::close(leaky);
}

TEST(PosixChildProcessTest, MissingExecutableFailsToLaunch) {
    PosixChildProcessLauncher launcher("/nonexistent/quillark");
    EXPECT_THROW(launcher.launch({}, {}), std::system_error);
}

TEST(PosixChildProcessTest, SilentChildTimesOut) {
    PosixChildProcessLauncher launcher("/bin/cat");
    auto child = launcher.launch({}, {});
    std::array<char, 16> buffer;
    // cat waits for input that never comes, so after 50 ms the read gives up with Timeout rather
    // than returning 0.
    EXPECT_THROW(child->read(buffer, 50ms), ChildProcess::Timeout);
}

TEST(PosixChildProcessTest, WriteToExitedChildFailsInsteadOfKillingUs) {
    // Ignoring SIGPIPE makes a write to a pipe with no reader fail with EPIPE instead of ending
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    PosixChildProcessLauncher launcher("/bin/true");
    auto child = launcher.launch({}, {});
    std::array<char, 16> buffer;
    EXPECT_EQ(child->read(buffer, 10s), 0u);  // its output closes when it exits
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) {
                child->write(std::string(4096, 'x'));
            }
        },
        std::system_error);
}

TEST(PosixChildProcessTest, EveryChildIsReaped) {
    // The second argument is the grace period a child gets after its input closes before it is
    // killed.
    PosixChildProcessLauncher launcher("/bin/cat", 100ms);
    std::vector<int> pids;
    for (int i = 0; i < 3; ++i) {
        // Each child object is destroyed at the end of its iteration, which hands the running
        // process back to the launcher to reap.
        auto child = launcher.launch({}, {});
        pids.push_back(child->pid());
    }
    // A child that ignores the end of its input is killed after the grace.
    PosixChildProcessLauncher stubborn("/bin/sleep", 100ms);
    // The temporary child is destroyed at the end of this statement, so sleep is left to the
    // launcher at once and, never exiting by itself, is killed after the 100 ms grace.
    pids.push_back(stubborn.launch({"600"}, {})->pid());

    EXPECT_TRUE(eventually(
        [&] { return launcher.unreapedChildren() == 0 && stubborn.unreapedChildren() == 0; }));
    for (int pid : pids) {
        EXPECT_TRUE(processGone(pid)) << "pid " << pid << " left behind";
    }
}

TEST(PosixChildProcessTest, LauncherDestructionReapsWhatIsLeft) {
    int pid = 0;
    {
        PosixChildProcessLauncher launcher("/bin/sleep", 50ms);
        // sleep 600 is still running when the launcher goes out of scope, so the launcher's
        // destructor itself must end and reap it.
        pid = launcher.launch({"600"}, {})->pid();
    }
    EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace quillark
