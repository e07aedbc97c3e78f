#include "app/Role.h"

#include <string_view>

namespace quillark {

Role chooseRole(std::span<char* const> argv) {
    if (argv.size() > 1 && std::string_view(argv[1]) == "--index-helper") {
        return {Role::Kind::indexHelper, std::vector<std::string>(argv.begin() + 2, argv.end())};
    }
    return {};
}

}  // namespace quillark
