/*
 * Starts child processes with posix_spawn and talks to them over two pipes, the child's stdin and
 * stdout. launch builds the pipes and spawn attributes, runs posix_spawn through spawner_, and
 * wraps the pid and the parent's pipe ends in a PosixChildProcess. Destroying that handle closes
 * both pipes and hands the pid to a ChildReaper. The reaper is shared by the launcher and every
 * handle, so it lives until the last of them is gone.
 */
#include "platform/linux/system/PosixChildProcessLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/linux/system/ChildReaper.h"

extern char** environ;

namespace quillark {

namespace {

std::system_error systemError(int code, const std::string& what) {
    return std::system_error(code, std::generic_category(), what);
}

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    // The this != &other check keeps self-assignment from closing the descriptor it holds.
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, if any, and takes ownership of fd; -1 means none.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Both ends close-on-exec and above the standard descriptors, so the dup2 in
// the child never meets a descriptor that already is 0 or 1.
void makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw systemError(errno, "Could not create a pipe");
    }
    Fd ends[2] = {Fd(fds[0]), Fd(fds[1])};
    for (Fd& end : ends) {
        if (end.get() < 3) {
            // F_DUPFD_CLOEXEC returns the lowest free descriptor at or above 3; the reset then
            // closes the original low one.
            int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
            if (moved < 0) {
                throw systemError(errno, "Could not create a pipe");
            }
            end.reset(moved);
        }
    }
    readEnd = std::move(ends[0]);
    writeEnd = std::move(ends[1]);
}

// The pointers point into strings, so the vector is usable only while strings lives; the trailing
// null ends the list as argv and envp require.
std::vector<char*> cStrings(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const std::string& s : strings) {
        result.push_back(const_cast<char*>(s.c_str()));
    }
    result.push_back(nullptr);
    return result;
}

class PosixChildProcess final : public ChildProcess {
  public:
    PosixChildProcess(pid_t pid, Fd input, Fd output, std::shared_ptr<ChildReaper> reaper)
        : pid_(pid),
          input_(std::move(input)),
          output_(std::move(output)),
          reaper_(std::move(reaper)) {}

    ~PosixChildProcess() override {
        // Closing the child's stdin first lets it see end of input and exit within the grace
        // period, before the reaper kills it.
        input_.reset();
        output_.reset();
        reaper_->adopt(pid_);
    }

    int pid() const override { return pid_; }

    void write(std::string_view bytes) override {
        if (input_.get() < 0) {
            throw systemError(EBADF, "Could not write to the child process");
        }
        // write may accept only part of the bytes, so the loop continues from where it stopped.
        while (!bytes.empty()) {
            ssize_t n = ::write(input_.get(), bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw systemError(errno, "Could not write to the child process");
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::size_t read(std::span<char> buffer, std::chrono::milliseconds timeout) override {
        // The deadline is fixed once, so an interrupted poll retries with only the time that
        // remains: a 500 ms timeout interrupted after 200 ms polls again for about 300 ms.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) {
                left = std::chrono::milliseconds(0);
            }
            pollfd pfd{output_.get(), POLLIN, 0};
            int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw systemError(errno, "Could not read from the child process");
            }
            if (ready == 0) {
                throw Timeout("The child process did not answer in time");
            }
            // A return of 0 means the child closed its output, and it is passed on unchanged.
            ssize_t n = ::read(output_.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                throw systemError(errno, "Could not read from the child process");
            }
            return static_cast<std::size_t>(n);
        }
    }

    void closeInput() override { input_.reset(); }

    // The pid stays this child's until the reaper has waited for it, which
    // is only after this handle is gone.
    void kill() override { ::kill(pid_, SIGKILL); }

  private:
    pid_t pid_;
    Fd input_;
    Fd output_;
    std::shared_ptr<ChildReaper> reaper_;
};

class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

PosixChildProcessLauncher::PosixChildProcessLauncher(std::string executable,
                                                     std::chrono::milliseconds exitGrace)
    : executable_(std::move(executable)), reaper_(std::make_shared<ChildReaper>(exitGrace)) {}

PosixChildProcessLauncher::~PosixChildProcessLauncher() = default;

std::size_t PosixChildProcessLauncher::unreapedChildren() const {
    return reaper_->pending();
}

std::vector<std::string> PosixChildProcessLauncher::currentEnvironment() const {
    std::vector<std::string> result;
    // The entry != nullptr test covers an environ that is null.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        result.emplace_back(*entry);
    }
    return result;
}

std::unique_ptr<ChildProcess> PosixChildProcessLauncher::launch(
    const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    // childInput and childOutput are the child's ends and are closed when launch returns. After
    // that the parent holds no copy of them, so a closed child output reads as end of file.
    Fd childInput, input, output, childOutput;
    makePipe(childInput, input);
    makePipe(output, childOutput);

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions_, childInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions_, childOutput.get(), STDOUT_FILENO);
    // Descriptors that other libraries opened without close-on-exec must not
    // leak into the child either.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);
    // An empty mask, applied through POSIX_SPAWN_SETSIGMASK, keeps signals blocked in the spawning
    // thread from staying blocked in the child.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes_, &none);
    posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv;
    // argv[0] is the executable path, followed by the caller's arguments.
    argv.push_back(executable_);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> cArgv = cStrings(argv);
    std::vector<char*> cEnv = cStrings(environment);

    pid_t pid = 0;
    // The kernel counts the spawning thread as the parent that a child's death
    // signal follows: a worker thread that ends after asking would take the child with it.
    const int rc = spawner_
                       .submit([&] {
                           // The lambda captures pid and setup by reference; rc and pid are read
                           // only after get returns.
                           return ::posix_spawn(&pid, executable_.c_str(), &setup.actions_,
                                                &setup.attributes_, cArgv.data(), cEnv.data());
                       })
                       .get();
    // posix_spawn returns an error number rather than setting errno.
    if (rc != 0) {
        throw systemError(rc, "Could not start " + executable_);
    }
    return std::make_unique<PosixChildProcess>(pid, std::move(input), std::move(output), reaper_);
}

}  // namespace quillark
