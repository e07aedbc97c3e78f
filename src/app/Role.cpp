/*
 * Picks the process's role from argv[1] alone and hands every later argument, in order, to that
 * role; a missing or unknown first argument means the application.
 */
#include "app/Role.h"

#include <string_view>

#include "semantic/ModelLoadCheck.h"

namespace quillark {

Role chooseRole(std::span<char* const> argv) {
    if (argv.size() < 2) {
        return {};
    }
    const std::string_view flag = argv[1];
    std::vector<std::string> rest(argv.begin() + 2, argv.end());
    if (flag == "--index-helper") {
        return {Role::Kind::indexHelper, std::move(rest)};
    }
    if (flag == ModelLoadCheck::kRoleArgument) {
        return {Role::Kind::modelCheck, std::move(rest)};
    }
    return {};
}

}  // namespace quillark
