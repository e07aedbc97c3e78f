#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quillark {

// An application that clips came from.
struct SourceApp {
    std::string bundleID;
    std::optional<std::string> name;

    bool operator==(const SourceApp&) const = default;
};

}  // namespace quillark

template <>
struct std::hash<quillark::SourceApp> {
    std::size_t operator()(const quillark::SourceApp& app) const noexcept {
        const std::size_t name = app.name ? std::hash<std::string>{}(*app.name) : 0x9e3779b9U;
        return std::hash<std::string>{}(app.bundleID) * 31U ^ name;
    }
};
