#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillark
