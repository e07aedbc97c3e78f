/*
 * Decides on X11 target names without a server. forChange takes, for each wanted group, the first
 * name offered and keeps the rest as fallbacks. forSnapshot keeps every target that holds data and
 * stable-sorts them by snapshotRank, so cheap text is read before large media. The predicates
 * match exact names, and latin1ToUtf8 widens STRING bytes for keeping.
 */
#include "platform/linux/clipboard/X11TargetPlan.h"

#include <algorithm>

namespace quillark {
namespace {

bool startsWith(std::string_view name, std::string_view prefix) {
    // substr clamps to the name's length, so a name shorter than the prefix simply compares
    // unequal.
    return name.substr(0, prefix.size()) == prefix;
}

// 0: text; 1: other small known formats; 2: formats of unknown size (most
// are markers and program-private forms); 3: compressed images; 4: other
// images and media, which may be raw and huge.
int snapshotRank(std::string_view name) {
    if (name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT" ||
        startsWith(name, "text/plain")) {
        return 0;
    }
    // Tested after rank 0, so text/plain and its charset variants never reach this text/ test.
    if (startsWith(name, "text/") || name == "x-special/gnome-copied-files" ||
        name == "application/rtf") {
        return 1;
    }
    if (name == "image/png" || name == "image/jpeg" || name == "image/gif" ||
        name == "image/webp" || name == "image/svg+xml") {
        return 3;
    }
    if (startsWith(name, "image/") || startsWith(name, "video/") || startsWith(name, "audio/") ||
        name == "application/octet-stream") {
        return 4;
    }
    return 2;
}

}  // namespace

std::vector<X11TargetPlan::Step> X11TargetPlan::forChange(
    const std::vector<std::string>& offered, const std::vector<std::vector<std::string>>& wanted) {
    std::vector<Step> steps;
    for (const auto& group : wanted) {
        std::vector<std::string> choices;
        for (const auto& choice : group) {
            // Choices keep the group's order, not the owner's: with group {UTF8_STRING,
            // text/plain, STRING} and only STRING and text/plain offered, the step is text/plain
            // with alternative STRING.
            if (std::find(offered.begin(), offered.end(), choice) != offered.end()) {
                choices.push_back(choice);
            }
        }
        // A group with nothing offered adds no step.
        if (!choices.empty()) {
            steps.push_back({choices.front(), {choices.begin() + 1, choices.end()}});
        }
    }
    return steps;
}

std::vector<X11TargetPlan::Step> X11TargetPlan::forSnapshot(
    const std::vector<std::string>& offered) {
    std::vector<Step> steps;
    for (const auto& target : offered) {
        if (!isLeftOut(target) && !isMetaTarget(target)) {
            steps.push_back({target, {}});
        }
    }
    // stable_sort keeps the owner's order within each rank.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return snapshotRank(a.target) < snapshotRank(b.target);
    });
    return steps;
}

bool X11TargetPlan::isMetaTarget(std::string_view name) {
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" ||
           name == "SAVE_TARGETS" || name == "DELETE" || name == "INCR";
}

bool X11TargetPlan::isLeftOut(std::string_view name) {
    return name == "INSERT_SELECTION" || name == "INSERT_PROPERTY" || name == "PIXMAP" ||
           name == "BITMAP" || name == "DRAWABLE" || name == "COLORMAP" || name == "WINDOW" ||
           name == "CLIENT_WINDOW";
}

bool X11TargetPlan::isText(std::string_view target) {
    return target == "text/plain;charset=utf-8" || target == "UTF8_STRING" ||
           target == "text/plain" || target == "STRING" || target == "text/uri-list" ||
           target == "x-special/gnome-copied-files";
}

bool X11TargetPlan::mustBeUtf8(std::string_view target) {
    return target == "text/plain;charset=utf-8" || target == "UTF8_STRING" ||
           target == "text/plain";
}

std::string X11TargetPlan::mimeName(const std::string& target) {
    if (target == "UTF8_STRING") {
        return "text/plain;charset=utf-8";
    }
    if (target == "STRING") {
        return "text/plain";
    }
    return target;
}

std::string X11TargetPlan::latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Latin-1 bytes equal their code points, so bytes of 0x80 and above become two bytes (0xE9
    // gives C3 A9), and the output is at most twice the input.
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace quillark
