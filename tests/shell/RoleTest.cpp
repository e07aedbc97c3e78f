#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "app/Role.h"

namespace quillark {
namespace {

Role roleOf(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    return chooseRole(argv);
}

TEST(Role, OnlyAnExactFlagInFirstPositionSelectsAChildRole) {
    using K = Role::Kind;
    const struct {
        std::vector<std::string> argv;
        Role expected;
    } cases[] = {
        {{"quillark"}, {K::application, {}}},
        {{"quillark", "--index-helper"}, {K::indexHelper, {}}},
        {{"quillark", "--index-helper", "a"}, {K::indexHelper, {"a"}}},
        {{"quillark", "--index-helper", "a", "b"}, {K::indexHelper, {"a", "b"}}},
        {{"quillark", "--index-helper", "a", "b", "c"}, {K::indexHelper, {"a", "b", "c"}}},
        {{"quillark", "--INDEX-HELPER", "a", "b"}, {K::application, {}}},
        {{"quillark", "--index-helper=a"}, {K::application, {}}},
        {{"quillark", "a", "--index-helper", "b"}, {K::application, {}}},
        {{"quillark", "-platform", "offscreen"}, {K::application, {}}},
        {{"quillark", "--model-check", "m"}, {K::modelCheck, {"m"}}},
        {{"quillark", "--model-check"}, {K::modelCheck, {}}},
        {{"quillark", "m", "--model-check"}, {K::application, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roleOf(c.argv), c.expected) << c.argv.size() << " arguments";
    }
}

TEST(Role, TheHelperNeedsNoDisplayAndRefusesOnePath) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QUILLARK_EXECUTABLE, {"--index-helper", "onlyOne"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
}

// Started where no X server answers (no X11 session, DISPLAY unset or
// stale): it says so and ends, rather than aborting.
TEST(Role, TheApplicationWithoutAnXServerSaysSoAndEnds) {
    for (const QString& display : {QString(), QStringLiteral(":4093")}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        if (!display.isEmpty()) {
            env.insert("DISPLAY", display);
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QUILLARK_EXECUTABLE, {});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << display.toStdString();
        EXPECT_EQ(process.exitCode(), 1) << display.toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("Can't connect to the X server \"" +
                                                            display.toUtf8() + "\""))
            << display.toStdString();
    }
}

// Ctrl+C in a terminal, a closed terminal or a stopped session signals the
// application and its helper alike. A helper ended by one would fail the
// request under way, and the application would keep that failure for good:
// the helper leaves these signals to the application and ends with it.
TEST(Role, TheHelperOutlivesTheSignalsThatEndTheApplication) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QProcess helper;
        helper.start(QUILLARK_EXECUTABLE, {"--index-helper", "model", "encoder"});
        ASSERT_TRUE(helper.waitForStarted(60000));
        // An answer to each line, so it is past its start-up when the signal comes.
        helper.write("not a request\n");
        ASSERT_TRUE(helper.waitForReadyRead(60000));
        helper.readAll();

        ::kill(static_cast<pid_t>(helper.processId()), signal);
        helper.write("still there?\n");
        EXPECT_TRUE(helper.waitForReadyRead(60000)) << "signal " << signal;
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.waitForFinished(60000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(helper.exitCode(), 0) << "signal " << signal;
    }
}

}  // namespace
}  // namespace quillark
