#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PasteboardContents.h"
#include "platform/ProgramTraits.h"
#include "platform/SharedBytes.h"

namespace quillark {

// The pasteboard's type names as the core speaks them. The platform maps each
// to its own formats; a type that is none of these keeps the platform's name
// (on X11 the MIME type), so marker types of other programs pass unchanged.
namespace PasteboardType {
// One absolute local file path per entry (decoded, no percent-escapes).
inline constexpr std::string_view fileURL = "public.file-url";
// UTF-8 text, bytes as the owner gave them.
inline constexpr std::string_view string = "public.utf8-plain-text";
inline constexpr std::string_view rtf = "public.rtf";
inline constexpr std::string_view html = "public.html";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view tiff = "public.tiff";
// A web address as text.
inline constexpr std::string_view url = "public.url";
}  // namespace PasteboardType

// One (type, bytes) pair of a pasteboard item.
struct PasteboardEntry {
    std::string type;
    SharedBytes bytes;
    // What the owner said its bytes are, where the platform tells that apart
    // from the type asked for (on X11 the reply's own type, such as "ATOM" or
    // "COMPOUND_TEXT", and its unit of 8, 16 or 32 bits); empty: the type.
    std::string dataType{};
    int unitBits = 8;
    bool operator==(const PasteboardEntry&) const = default;
};

// An ordered list of entries that belong together.
struct PasteboardItem {
    std::vector<PasteboardEntry> entries;
    bool operator==(const PasteboardItem&) const = default;
};

// What a pasteboard held, in the platform's own type names, so that restoring
// it gives other programs back exactly the formats they were offered.
using PasteboardSnapshot = std::vector<PasteboardItem>;

// What the text selection held before a paste wrote it.
struct TextSelectionSnapshot {
    // False where it could not be read (in time, or as text): then nothing
    // is put back.
    bool known = false;
    // Its text; nothing where no program held it.
    std::optional<std::string> text;
};

// The system's general pasteboard (on X11 the CLIPBOARD selection).
// Main thread only.
class Pasteboard {
  public:
    virtual ~Pasteboard() = default;

    // Grows by one with every write of this program (at once, before write()
    // returns) and with every change made by another program.
    virtual std::int64_t changeCount() const = 0;
    // Grows the moment another program takes the pasteboard, before anything
    // of what it copied has been read (changeCount() follows once it has),
    // and when another program withdraws its copy (the pasteboard then reads
    // as empty, which is no change). Where a change is read at once, it
    // moves with changeCount().
    virtual std::int64_t ownerChangeCount() const = 0;
    // A check that any thread may make, as often as it likes and for as long
    // as it keeps it, of whether the pasteboard still holds what it holds
    // now: false from the first change after this call on, by this program
    // or another (from the moment another program takes it, before anything
    // of its copy is read), and once the pasteboard is gone.
    virtual std::function<bool()> unchangedCheck() = 0;

    // Asks to be told of each change another program makes, and of each copy
    // in a text field of this program (no write() made it): `handler` then
    // runs on the main thread right after changeCount() grew for that change,
    // once per change and in order, while the contents read are that
    // change's. One handler at a time; an empty one ends the telling. Returns
    // false, and never calls it, where the platform tells of no change: the
    // change count must then be polled.
    virtual bool notifyChanges(std::function<void()> handler) = 0;

    // What the pasteboard holds now, as it was read; never null. What is
    // handed out never changes: whoever holds it may read it on any thread
    // while the pasteboard moves on. A platform may let go of the large
    // formats of another program's copy (long file lists among them) once
    // its change has been handled: what it hands out then lacks them, but
    // still lists their types.
    virtual std::shared_ptr<const PasteboardContents> contents() const = 0;

    // How long reading the change now on the pasteboard took, from the moment
    // another program took the pasteboard until changeCount() grew for it
    // (an owner slow to answer, a large copy): the change was made that long
    // before it is told of. Zero where a change is read the moment it is made.
    virtual std::chrono::nanoseconds changeReadTime() const { return {}; }

    // The types on the pasteboard in its own order, each once.
    std::vector<std::string> types() const { return contents()->types(); }
    // The bytes of one type, or nothing when the type is not there.
    std::optional<std::string> data(std::string_view type) const {
        const auto bytes = contents()->data(type);
        return bytes ? std::optional<std::string>(bytes->str()) : std::nullopt;
    }
    // The local file paths of the file URLs on the pasteboard, in order;
    // nothing when there are none that can be read as local files.
    std::optional<std::vector<std::string>> filePaths() const {
        const auto contents = this->contents();
        return contents->filePaths().empty() ? std::nullopt : std::optional(contents->filePaths());
    }

    // The program that made the contents, as far as the platform can tell
    // (on X11 from the window that owns the clipboard), named or not;
    // nothing when nothing at all is known of it or when this program wrote
    // them.
    virtual std::optional<ProgramTraits> owner() const = 0;

    // Replaces the contents with `items` (core type names; an entry of type
    // fileURL holds one path). Returns the change count after the write.
    virtual std::int64_t write(const std::vector<PasteboardItem>& items) = 0;

    // Also offers `text` where a terminal's paste shortcut looks (on X11 the
    // PRIMARY selection, which xterm's Shift+Insert pastes). Not a change of
    // the pasteboard: the change count stays.
    virtual void writeTextSelection(const std::string& text) = 0;
    // Reads what the text selection holds and hands it to `done` on the main
    // thread, at once or a moment later (the GUI thread never waits).
    virtual void snapshotTextSelection(std::function<void(TextSelectionSnapshot)> done) = 0;
    // Puts `saved` back on the text selection, unless something else was
    // selected since writeTextSelection (here or in another program): the
    // newer selection stays. A selection no program held is given up again.
    virtual void restoreTextSelection(const TextSelectionSnapshot& saved) = 0;

    // Takes everything the pasteboard holds, every format it offers, and
    // hands it to `done` on the main thread, at once or a moment later (on
    // X11 the owner is asked for each format; the GUI thread never waits).
    virtual void snapshot(std::function<void(PasteboardSnapshot)> done) = 0;
    // While on, reads everything the pasteboard holds ahead, in the
    // background, and again after each change another program makes, so
    // that snapshot() can hand it over at once. A snapshot asked for while
    // it is on never waits for the owner: what is not read by then is left
    // out. Where snapshot() never waits anyway, there is nothing to do.
    virtual void readAhead([[maybe_unused]] bool on) {}
    // Puts a snapshot back as it was taken: the same formats with the same
    // bytes. Returns the change count after it.
    virtual std::int64_t restore(const PasteboardSnapshot& snapshot) = 0;
};

}  // namespace quillark
