/*
 * Runs an executable to its end for tests. Standard input comes from a temporary file, and
 * standard output and error go to two more files that are read back after the child has been
 * waited for. Files are used instead of pipes, so the child can't block on a full pipe while the
 * parent waits. wait4 returns both the exit status and the resource usage that gives the peak
 * resident size.
 */
#include "semantic/helper/RunProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TempDir.h"

extern char** environ;

namespace quillark::test {

ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::string& input) {
    TempDir dir;
    const std::string in = dir.file("in"), out = dir.file("out"), err = dir.file("err");
    // The temporary stream is closed at the end of this statement, so the input is flushed before
    // the child opens the file.
    std::ofstream(in, std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{executable};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child inherits this process's environment, and the file actions set its descriptors 0–2
    // only.
    int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("could not start " + executable);
    }
    int status = 0;
    rusage usage{};
    // Waiting is retried when a signal interrupts it, and any other failure throws.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("could not wait for " + executable);
        }
    }
    auto slurp = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    };
    ProcessResult result;
    // A child killed by a signal gets -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = slurp(out);
    result.errors = slurp(err);
    result.peakResidentKilobytes = usage.ru_maxrss;
    return result;
}

}  // namespace quillark::test
