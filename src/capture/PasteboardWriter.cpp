#include "capture/PasteboardWriter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/RegularFileReader.h"

namespace quillark {
namespace {

// The whole of a stored image file when it is a regular file of a size the
// store writes, or nothing (a stored path that leaves the data folder
// included). Whatever another program put in its place is never waited on
// (a FIFO) nor read without end (a device, a huge file).
std::optional<std::string> readImageFile(const ImageStore& imageStore,
                                         const std::string& relativePath) {
    if (!ImageStore::isConfined(relativePath)) {
        return std::nullopt;
    }
    return RegularFileReader::readAll(imageStore.fileURL(relativePath).string(),
                                      PasteboardWriter::maxImageFileBytes);
}

std::string bytesOf(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

PasteboardEntry entry(std::string_view type, std::string bytes) {
    return {std::string(type), std::move(bytes)};
}

// Files also go as their paths in text, for programs that take no file
// list (a text editor, a terminal).
std::vector<PasteboardItem> fileItems(const Clip& clip, const ImageStore& imageStore) {
    const auto files = clip.fileURLs();
    if (clip.imagePath) {
        if (auto image = readImageFile(imageStore, *clip.imagePath)) {
            PasteboardItem item;
            std::error_code error;
            if (!files.empty() && std::filesystem::exists(files.front().path(), error)) {
                item.entries.push_back(entry(PasteboardType::fileURL, files.front().path()));
                item.entries.push_back(entry(PasteboardType::string, files.front().path()));
            }
            item.entries.push_back(entry(PasteboardType::png, std::move(*image)));
            return {item};
        }
    }
    std::vector<PasteboardItem> items;
    std::string paths;
    for (const auto& file : files) {
        items.push_back({{entry(PasteboardType::fileURL, file.path())}});
        paths += (paths.empty() ? "" : "\n") + file.path();
    }
    if (!items.empty()) {
        items.front().entries.push_back(entry(PasteboardType::string, std::move(paths)));
    }
    return items;
}

std::vector<PasteboardItem> itemsFor(const Clip& clip, const ImageStore& imageStore) {
    switch (clip.kind) {
        case ClipKind::text:
        case ClipKind::color:
            return {{{entry(PasteboardType::string, clip.text.value_or(""))}}};
        case ClipKind::rtf: {
            PasteboardItem item;
            if (clip.rtfData) {
                item.entries.push_back(entry(PasteboardType::rtf, bytesOf(*clip.rtfData)));
            }
            if (clip.htmlData) {
                item.entries.push_back(entry(PasteboardType::html, bytesOf(*clip.htmlData)));
            }
            item.entries.push_back(entry(PasteboardType::string, clip.text.value_or("")));
            return {item};
        }
        case ClipKind::url: {
            const std::string link = clip.url ? *clip.url : clip.text.value_or("");
            return {{{entry(PasteboardType::url, link), entry(PasteboardType::string, link)}}};
        }
        case ClipKind::image:
            if (clip.imagePath) {
                if (auto image = readImageFile(imageStore, *clip.imagePath)) {
                    return {{{entry(PasteboardType::png, std::move(*image))}}};
                }
            }
            return {};
        case ClipKind::file:
            return fileItems(clip, imageStore);
    }
    return {};
}

// Terminals by the names in their WM_CLASS, lower case. xterm and the rxvt
// family paste the PRIMARY selection with Shift+Insert and have no clipboard
// shortcut by default; the others paste the clipboard with Ctrl+Shift+V.
struct TerminalKeys {
    std::string_view name;
    PasteKeys keys;
};
constexpr TerminalKeys kTerminals[] = {
    {"xterm", PasteKeys::shiftInsert},
    {"uxterm", PasteKeys::shiftInsert},
    {"rxvt", PasteKeys::shiftInsert},
    {"urxvt", PasteKeys::shiftInsert},
    {"rxvt-unicode", PasteKeys::shiftInsert},
    {"mrxvt", PasteKeys::shiftInsert},
    {"aterm", PasteKeys::shiftInsert},
    {"eterm", PasteKeys::shiftInsert},
    {"gnome-terminal", PasteKeys::controlShiftV},
    {"gnome-terminal-server", PasteKeys::controlShiftV},
    {"org.gnome.terminal", PasteKeys::controlShiftV},
    {"org.gnome.console", PasteKeys::controlShiftV},
    {"kgx", PasteKeys::controlShiftV},
    {"org.gnome.ptyxis", PasteKeys::controlShiftV},
    {"konsole", PasteKeys::controlShiftV},
    {"yakuake", PasteKeys::controlShiftV},
    {"xfce4-terminal", PasteKeys::controlShiftV},
    {"tilix", PasteKeys::controlShiftV},
    {"terminix", PasteKeys::controlShiftV},
    {"terminator", PasteKeys::controlShiftV},
    {"alacritty", PasteKeys::controlShiftV},
    {"kitty", PasteKeys::controlShiftV},
    {"org.wezfurlong.wezterm", PasteKeys::controlShiftV},
    {"wezterm", PasteKeys::controlShiftV},
    {"st", PasteKeys::controlShiftV},
    {"st-256color", PasteKeys::controlShiftV},
    {"lxterminal", PasteKeys::controlShiftV},
    {"mate-terminal", PasteKeys::controlShiftV},
    {"qterminal", PasteKeys::controlShiftV},
    {"terminology", PasteKeys::controlShiftV},
    {"sakura", PasteKeys::controlShiftV},
    {"guake", PasteKeys::controlShiftV},
    {"tilda", PasteKeys::controlShiftV},
    {"roxterm", PasteKeys::controlShiftV},
    {"foot", PasteKeys::controlShiftV},
    {"io.elementary.terminal", PasteKeys::controlShiftV},
    {"com.mitchellh.ghostty", PasteKeys::controlShiftV},
    {"deepin-terminal", PasteKeys::controlShiftV},
    {"cool-retro-term", PasteKeys::controlShiftV},
};

// One word for the shell whatever the text holds: single-quoted, each single
// quote of it closed, escaped and opened again.
std::string shellWord(std::string_view text) {
    std::string word = "'";
    for (const char c : text) {
        word += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
    }
    return word + "'";
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::optional<PasteKeys> terminalKeys(std::string_view name) {
    const std::string lower = lowerAscii(name);
    for (const auto& terminal : kTerminals) {
        if (terminal.name == lower) {
            return terminal.keys;
        }
    }
    return std::nullopt;
}

}  // namespace

PasteKeys PasteboardWriter::pasteKeysFor(std::string_view windowInstance,
                                         std::string_view windowClass) {
    if (const auto keys = terminalKeys(windowClass)) {
        return *keys;
    }
    return terminalKeys(windowInstance).value_or(PasteKeys::controlV);
}

PasteKeys PasteboardWriter::pasteKeysFor(const std::optional<RunningApplication>& target) {
    return target ? pasteKeysFor(target->windowInstance, target->windowClass) : PasteKeys::controlV;
}

std::future<bool> PasteboardWriter::sendPasteKeystroke(
    KeySender& keys, const std::optional<RunningApplication>& target, int ownProcessID) {
    const PasteKeys shortcut = pasteKeysFor(target);
    if (shortcut == PasteKeys::shiftInsert) {
        const auto text = textSelectionText();
        if (!text) {
            // The terminal would type whatever was selected before.
            std::promise<bool> refused;
            refused.set_value(false);
            return refused.get_future();
        }
        pasteboard_.writeTextSelection(*text);
    }
    // The window it was meant for may have closed while the keys waited:
    // they would then paste into whichever window the focus went to. On a
    // busy or compositing desktop the focus comes back to it a while after
    // our window closed; only another program in front means the user left.
    return keys.sendPaste(
        shortcut, [unchanged = pasteboard_.unchangedCheck(), target, ownProcessID] {
            if (!unchanged()) {
                return PasteMoment::never;
            }
            if (!target || target->isInFront()) {
                return PasteMoment::now;
            }
            return target->isOtherProgramInFront(ownProcessID) ? PasteMoment::never
                                                               : PasteMoment::notYet;
        });
}

std::optional<std::string> PasteboardWriter::textSelectionText() const {
    // Files go as terminals type dropped files: their paths as shell words.
    if (const auto paths = pasteboard_.filePaths()) {
        std::string words;
        for (const auto& path : *paths) {
            words += (words.empty() ? "" : " ") + shellWord(path);
        }
        return words;
    }
    return pasteboard_.data(PasteboardType::string);
}

bool PasteboardWriter::canPasteInto(const std::optional<RunningApplication>& target) const {
    return pasteKeysFor(target) != PasteKeys::shiftInsert || textSelectionText().has_value();
}

std::int64_t PasteboardWriter::write(const Clip& clip, const ImageStore& imageStore) {
    const std::int64_t count = pasteboard_.write(itemsFor(clip, imageStore));
    recordOwnChange(count);
    return count;
}

void PasteboardWriter::restore(const PasteboardSnapshot& snapshot) {
    recordOwnChange(pasteboard_.restore(snapshot));
}

void PasteboardWriter::recordOwnChange(std::int64_t changeCount) {
    own_.insert(changeCount);
    lastOwnChange_ = changeCount;
    ownerChangesAtLast_ = pasteboard_.ownerChangeCount();
}

bool PasteboardWriter::stillHolds(std::int64_t changeCount) const {
    return changeCount == lastOwnChange_ && pasteboard_.changeCount() == changeCount &&
           pasteboard_.ownerChangeCount() == ownerChangesAtLast_;
}

}  // namespace quillark
