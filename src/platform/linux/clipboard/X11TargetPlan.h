#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// Which of the formats an X11 clipboard owner offers are read, in what order,
// and how what is read is kept: the reader's decisions that need no server.
class X11TargetPlan {
  public:
    // A format to read and the other forms of the same thing that may stand
    // in for it, in order of preference.
    struct Step {
        std::string target;
        std::vector<std::string> alternatives;
        bool operator==(const Step&) const = default;
    };

    X11TargetPlan() = delete;

    // Of each group of `wanted` the first offered, with the others offered
    // as its alternatives; in the order of the groups.
    static std::vector<Step> forChange(const std::vector<std::string>& offered,
                                       const std::vector<std::vector<std::string>>& wanted);
    // Everything offered that holds data, text and small known formats
    // first, then those of unknown size, images and other media last, each
    // kind in the owner's order: what limits of time and size cut short are
    // the large ones.
    static std::vector<Step> forSnapshot(const std::vector<std::string>& offered);

    // Targets that describe the selection rather than hold it.
    static bool isMetaTarget(std::string_view name);
    // Targets never asked for: asking does something to the owner or its
    // selection, or the answer names a server resource of the owner's (gone
    // with it) rather than holding data.
    static bool isLeftOut(std::string_view name);
    // Formats whose size past the limit drops a change whole: the text cap
    // drops a change, so a text cut short must not let another format through.
    static bool isText(std::string_view target);
    // Formats a change keeps only when they are valid UTF-8.
    static bool mustBeUtf8(std::string_view target);
    // The MIME name a format read for a change is kept under.
    static std::string mimeName(const std::string& target);
    // X11's STRING is Latin-1.
    static std::string latin1ToUtf8(std::string_view bytes);
};

}  // namespace quillark
