// The tray icon of the real executable when the tray host starts after it, as
// when a login starts Quillark a moment before the panel: a private X server
// without a tray, then a tray host on it.
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "X11Support.h"
#include "X11Windows.h"
#include "platform/linux/system/QSettingsUserDefaults.h"

namespace quillark {
namespace {

using test::Child;
using test::waitUntil;

// Xvfb writes its display number once it accepts connections.
std::optional<QString> displayOf(const Child& server) {
    for (const QByteArray& line : server.output().split('\n')) {
        bool number = false;
        line.trimmed().toInt(&number);
        if (number) {
            return ":" + QString::fromLatin1(line.trimmed());
        }
    }
    return std::nullopt;
}

TEST(X11TrayIcon, AppearsWhenTheTrayStartsAfterTheApplication) {
    QSettingsUserDefaults().set("onboarded", true);
    Child server("Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    ASSERT_TRUE(waitUntil([&] { return displayOf(server).has_value(); }));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", *displayOf(server));

    Child app(QUILLARK_EXECUTABLE, {}, {}, true, environment, QProcess::MergedChannels);
    const QByteArray missing = "No system tray is available yet";
    ASSERT_TRUE(waitUntil([&] { return app.output().contains(missing); }))
        << app.output().toStdString();

    Child tray("trayer",
               {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                "--height", "28"},
               {}, true, environment);
    xcb_connection_t* c = xcb_connect(displayOf(server)->toLatin1().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const auto pid = static_cast<std::uint32_t>(app.pid());
    std::size_t colours = 0;
    EXPECT_TRUE(waitUntil([&] {
        const auto icon = test::embeddedTrayIcon(c, pid);
        colours = icon ? test::distinctPixels(c, *icon) : 0;
        return colours >= 3;
    })) << colours
        << " colours in the tray icon\n"
        << app.output().toStdString();
    EXPECT_EQ(app.output().count(missing), 1) << "said once";
    xcb_disconnect(c);
    app.stop();
    tray.stop();
}

}  // namespace
}  // namespace quillark
