// Which program a window belongs to, asked of the real X server about
// windows this test makes on a connection of its own, as another program
// would make them.
#include "platform/linux/X11ProgramLookup.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "x11/XcbOwner.h"

namespace quillark {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

Connection connect() {
    Connection c(xcb_connect(nullptr, nullptr));
    EXPECT_EQ(xcb_connection_has_error(c.get()), 0);
    return c;
}

class X11ProgramLookupTest : public ::testing::Test {
  protected:
    xcb_window_t window(xcb_window_t parent = XCB_NONE) {
        const xcb_window_t id = xcb_generate_id(program.get());
        xcb_create_window(program.get(), XCB_COPY_FROM_PARENT, id,
                          parent == XCB_NONE ? root : parent, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        return id;
    }
    void setClass(xcb_window_t w, const std::string& instance, const std::string& className) {
        const std::string names = instance + '\0' + className + '\0';
        xcb_change_property(program.get(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(names.size()),
                            names.data());
    }
    void setPid(xcb_window_t w, std::uint32_t pid) {
        xcb_change_property(program.get(), XCB_PROP_MODE_REPLACE, w,
                            test::atom(program.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
    }
    void setLeader(xcb_window_t w, xcb_window_t leader) {
        xcb_change_property(program.get(), XCB_PROP_MODE_REPLACE, w,
                            test::atom(program.get(), "WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, 32, 1,
                            &leader);
    }
    ProgramTraits lookup(xcb_window_t w) {
        sync(program.get());
        return X11ProgramLookup(reader.get()).lookup(w);
    }
    // Waits until the server has handled everything sent on `c`.
    static void sync(xcb_connection_t* c) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    std::uint32_t clientOf(xcb_window_t w) const {
        return w & ~xcb_get_setup(program.get())->resource_id_mask;
    }
    bool exists(xcb_window_t w) {
        const test::XcbReply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(program.get(),
                                            xcb_get_window_attributes(program.get(), w), nullptr));
        return reply != nullptr;
    }

    Connection program = connect();
    Connection reader = connect();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(program.get())).data->root;
    const ProgramTraits self{{}, {}, static_cast<int>(::getpid()), "x11_platform_tests"};
};

TEST_F(X11ProgramLookupTest, NamesTheProgramByItsWindowsAndItsProcess) {
    const xcb_window_t named = window();
    setClass(named, "notes", "Notes");

    const xcb_window_t leader = window();
    setClass(leader, "leader-app", "LeaderApp");
    const xcb_window_t led = window();
    setLeader(led, leader);

    // A widget's window inside a toplevel, as xterm owns its selections.
    const xcb_window_t toplevel = window();
    setClass(toplevel, "xterm", "XTerm");
    const xcb_window_t widget = window(window(toplevel));

    // Names on the window itself come before its leader's.
    const xcb_window_t both = window();
    setClass(both, "own", "Own");
    setLeader(both, leader);

    struct Case {
        const char* name;
        xcb_window_t window;
        std::string instance;
        std::string className;
    };
    for (const Case& c :
         {Case{"named", named, "notes", "Notes"}, Case{"led", led, "leader-app", "LeaderApp"},
          Case{"widget", widget, "xterm", "XTerm"}, Case{"both", both, "own", "Own"}}) {
        SCOPED_TRACE(c.name);
        ProgramTraits expected = self;
        expected.windowInstance = c.instance;
        expected.windowClass = c.className;
        expected.client = clientOf(c.window);
        EXPECT_EQ(lookup(c.window), expected);
    }
}

// Toolkits own the clipboard with a hidden window that carries no names: the
// program's toplevels tell, made on the same connection or telling the same
// process.
TEST_F(X11ProgramLookupTest, AWindowWithoutNamesIsNamedByItsProgramsToplevels) {
    const Connection other = connect();
    const xcb_window_t apart = xcb_generate_id(other.get());
    xcb_create_window(other.get(), XCB_COPY_FROM_PARENT, apart, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    sync(other.get());
    const xcb_window_t hidden = window();
    // Nothing names either yet.
    ProgramTraits bare = self;
    bare.client = clientOf(apart);
    EXPECT_EQ(lookup(apart), bare);

    const xcb_window_t shown = window();
    setClass(shown, "bitwarden", "Bitwarden");
    EXPECT_EQ(lookup(hidden).windowClass, "Bitwarden");
    EXPECT_EQ(lookup(apart).windowClass, "");

    setPid(shown, static_cast<std::uint32_t>(::getpid()));
    const ProgramTraits named = lookup(apart);
    EXPECT_EQ(named.windowClass, "Bitwarden");
    EXPECT_EQ(named.client, clientOf(apart));
    EXPECT_NE(named.client, clientOf(shown));
}

TEST_F(X11ProgramLookupTest, AWindowGoneWithItsProgramNamesNothing) {
    Connection gone = connect();
    const xcb_window_t w = xcb_generate_id(gone.get());
    xcb_create_window(gone.get(), XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    sync(gone.get());
    setClass(w, "gone", "Gone");
    sync(program.get());
    gone.reset();
    // The server notices the closed connection in its own time.
    for (int i = 0; i < 3000 && exists(w); ++i) {
        ::usleep(1000);
    }
    ASSERT_FALSE(exists(w));
    EXPECT_EQ(lookup(w), ProgramTraits{});
    EXPECT_EQ(lookup(XCB_NONE), ProgramTraits{});
    // The reader's connection is still good for the next lookup.
    const xcb_window_t named = window();
    setClass(named, "notes", "Notes");
    EXPECT_EQ(lookup(named).windowClass, "Notes");
}

}  // namespace
}  // namespace quillark
