// The Linux stand-ins the application shell uses, on the offscreen platform.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <set>

#include "fakes/MemoryLog.h"
#include "platform/linux/LocalSocketSingleInstance.h"
#include "platform/linux/MessageBoxConfirmPrompt.h"
#include "platform/linux/PackageManagerUpdater.h"
#include "platform/linux/TaskbarActivationPolicy.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "shell_services_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

bool processEventsUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(LocalSocketSingleInstance, AsksEveryOtherInstanceToQuitAndClearsLeftovers) {
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "instances").string());
    test::MemoryLog log;
    int firstQuits = 0;
    int secondQuits = 0;
    // Process ids as the probe sees them: 1001 runs until the test ends it.
    std::set<qint64> running{1001, 999};
    const auto probe = [&](qint64 pid) { return running.count(pid) > 0; };
    LocalSocketSingleInstance first(log, folder, 1001, probe);
    first.listen([&] { ++firstQuits; });
    // A crashed instance leaves its socket file behind; other files are not ours.
    QFile(folder + "/999").open(QIODevice::WriteOnly);
    QFile(folder + "/notes").open(QIODevice::WriteOnly);

    LocalSocketSingleInstance second(log, folder, 1002, probe);
    EXPECT_FALSE(second.othersRunning());
    EXPECT_TRUE(second.terminateOthers());
    second.listen([&] { ++secondQuits; });
    ASSERT_TRUE(processEventsUntil([&] { return firstQuits == 1; }));
    EXPECT_EQ(secondQuits, 0);
    EXPECT_FALSE(QFile::exists(folder + "/999"));
    EXPECT_TRUE(QFile::exists(folder + "/notes"));
    EXPECT_TRUE(QFile::exists(folder + "/1002"));
    // Asked, but its process goes on until it has ended; the leftover never counts.
    EXPECT_TRUE(second.othersRunning());
    running.erase(1001);
    EXPECT_FALSE(second.othersRunning());

    // A closed instance is no longer found, and its socket file is gone.
    first.close();
    EXPECT_FALSE(QFile::exists(folder + "/1001"));
    second.close();
    EXPECT_FALSE(QFile::exists(folder + "/1002"));
    LocalSocketSingleInstance third(log, folder, 1003, probe);
    EXPECT_FALSE(third.terminateOthers());
    EXPECT_EQ(firstQuits + secondQuits, 1);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(LocalSocketSingleInstance, AProcessRunsUntilItHasEndedEvenBeforeItIsReaped) {
    EXPECT_TRUE(LocalSocketSingleInstance::processRunning(::getpid()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_TRUE(LocalSocketSingleInstance::processRunning(child));
    ::kill(child, SIGKILL);
    // Ended but not yet reaped (a zombie): it holds nothing any more.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(LocalSocketSingleInstance::processRunning(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(LocalSocketSingleInstance::processRunning(child));
    EXPECT_FALSE(LocalSocketSingleInstance::processRunning(0));
    EXPECT_FALSE(LocalSocketSingleInstance::processRunning(-1));
}

TEST(LocalSocketSingleInstance, UsesNoFolderOthersCanWriteTo) {
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "shared").string());
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    test::MemoryLog log;
    LocalSocketSingleInstance instance(log, folder, 1003);
    instance.terminateOthers();
    instance.listen([] {});
    EXPECT_TRUE(log.contains(LogLevel::error, "The instance folder is not private to this user"));
    EXPECT_FALSE(QFile::exists(folder + "/1003"));
}

TEST(TaskbarActivationPolicy, CountsOnlyFramedWindowsAsTitledAndKeepsTheValue) {
    const struct {
        Qt::WindowFlags flags;
        bool titled;
    } cases[] = {
        {Qt::Window, true},
        {Qt::Dialog, true},
        {Qt::Window | Qt::FramelessWindowHint, false},
        {Qt::Tool | Qt::FramelessWindowHint, false},
        {Qt::Tool, false},
        {Qt::Popup, false},
        {Qt::ToolTip, false},
    };
    for (const auto& c : cases) {
        QWindow window;
        window.setFlags(c.flags);
        EXPECT_EQ(TaskbarActivationPolicy::isTitled(window), c.titled) << c.flags;
    }
    TaskbarActivationPolicy policy(nullptr);
    EXPECT_EQ(policy.policy(), ActivationPolicyValue::regular);
    policy.setPolicy(ActivationPolicyValue::accessory);
    EXPECT_EQ(policy.policy(), ActivationPolicyValue::accessory);
}

TEST(PackageManagerUpdater, SaysThePackageManagerUpdatesQuillark) {
    std::string said;
    PackageManagerUpdater updater(
        [&](const std::string&, const std::string& text) { said = text; });
    updater.start();
    EXPECT_TRUE(said.empty());
    updater.checkForUpdates();
    EXPECT_NE(said.find("package manager"), std::string::npos);
}

// Answers the message box that `confirm` opens with the button titled `choice`;
// `defaultTitle` receives the title of the button Return would press.
bool answer(const QString& choice, QString* defaultTitle) {
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *defaultTitle = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == choice) {
                b->click();
            }
        }
    });
    MessageBoxConfirmPrompt prompt;
    return prompt.confirm(
        {"Clear clipboard history?", "Gone for good.", "Clear History", "Cancel", true});
}

TEST(MessageBoxConfirmPrompt, TrueOnlyForTheFirstButton) {
    QString defaultTitle;
    EXPECT_TRUE(answer("Clear History", &defaultTitle));
    EXPECT_EQ(defaultTitle, "Clear History");
    EXPECT_FALSE(answer("Cancel", &defaultTitle));
}

}  // namespace
}  // namespace quillark
