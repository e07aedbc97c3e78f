#include <gtest/gtest.h>

#include "platform/linux/X11ClipboardContents.h"

namespace quillark {
namespace {

TEST(X11ClipboardContentsFileUri, LocalFormsNameOnePathAndOtherHostsNone) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///tmp/x.png", "/tmp/x.png"},
        {"file://localhost/tmp/x.png", "/tmp/x.png"},
        {"FILE://LocalHost/tmp/x.png", "/tmp/x.png"},
        {"file://quill-box/tmp/x.png", "/tmp/x.png"},
        {"file://QUILL-BOX/tmp/x.png", "/tmp/x.png"},
        {"file:/tmp/x.png", "/tmp/x.png"},
        {"file:///tmp/a%20b%C3%A9.txt", "/tmp/a b\u00E9.txt"},
        {"file:///", "/"},
        {"file://otherhost/tmp/x.png", std::nullopt},
        {"file://user@localhost/tmp/x.png", std::nullopt},
        {"file://localhost:99/tmp/x.png", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:tmp/x.png", std::nullopt},
        {"file:///tmp/%zz", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/x?query", std::nullopt},
        {"http://localhost/tmp/x.png", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11ClipboardContents::localFilePath(c.uri, "quill-box"), c.path) << c.uri;
    }
    EXPECT_EQ(X11ClipboardContents::localFilePath("file:///tmp/x", ""), "/tmp/x");
    EXPECT_EQ(X11ClipboardContents::localFilePath("file://quill-box/tmp/x", ""), std::nullopt);
}

}  // namespace
}  // namespace quillark
