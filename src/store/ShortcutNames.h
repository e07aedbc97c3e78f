#pragma once

#include <string_view>

namespace quillark::shortcuts {

// Names of the global shortcuts in the shortcut registry.
inline constexpr std::string_view quickSearch = "quickSearch";
inline constexpr std::string_view pauseCapture = "pauseCapture";

// The default of "quickSearch", in key-sequence notation; "pauseCapture" has none.
inline constexpr std::string_view quickSearchDefault = "Ctrl+Alt+V";

}  // namespace quillark::shortcuts
