// The application with one more background job, which ignores its stop for
// ten seconds and then writes the file named by the first argument: a model
// load or a batch inside a library call that does not notice a quit.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <thread>

#include "app/Role.h"
#include "app/RunApplication.h"

int main(int argc, char** argv) {
    const quillark::Role role = quillark::chooseRole(std::span<char* const>(argv, argc));
    if (role.kind == quillark::Role::Kind::indexHelper || argc < 2) {
        return 64;  // this program plays the application only
    }
    const std::string marker = argv[1];
    // Declared before the application: it is joined only once the application has ended.
    std::jthread job;
    return quillark::runApplication(argc, argv, [&job, marker](quillark::Application&) {
        job = std::jthread([marker](const std::stop_token&) {
            std::printf("stubborn job running\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::ofstream(marker) << "ended\n";
        });
    });
}
