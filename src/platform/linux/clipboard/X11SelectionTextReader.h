#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Pasteboard.h"
#include "platform/SerialExecutor.h"

namespace quillark {

// Reads the text an X11 selection holds (UTF8_STRING, else Latin-1 STRING,
// incremental transfers included) on a thread of its own, over a connection
// of its own and within a time limit: the GUI thread never waits on the
// selection's owner, which may be this very program.
class X11SelectionTextReader {
  public:
    struct Limits {
        std::chrono::milliseconds perRead{500};
        std::size_t maxBytes = 16'000'000;
    };

    X11SelectionTextReader(std::string selection, Limits limits);
    // Finishes the read under way, then closes the connection.
    ~X11SelectionTextReader();
    X11SelectionTextReader(const X11SelectionTextReader&) = delete;
    X11SelectionTextReader& operator=(const X11SelectionTextReader&) = delete;

    // Reads the selection now and hands what it holds to `done`, on the
    // reader's thread. Not known where it could not be read in time, had no
    // text form, or its text was too large.
    void read(std::function<void(TextSelectionSnapshot)> done);

  private:
    class Read;

    TextSelectionSnapshot readNow();
    bool connect();

    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };

    std::string selection_;
    Limits limits_;
    // The worker's alone, opened on first use and again after it broke.
    std::unique_ptr<xcb_connection_t, Disconnect> c_;
    SerialExecutor worker_;  // last: joined before the connection closes
};

}  // namespace quillark
