// The Linux stand-ins the application shell uses, on the offscreen platform.
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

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
    LocalSocketSingleInstance first(log, folder, 1001);
    first.listen([&] { ++firstQuits; });
    // A crashed instance leaves its socket file behind; other files are not ours.
    QFile(folder + "/999").open(QIODevice::WriteOnly);
    QFile(folder + "/notes").open(QIODevice::WriteOnly);

    LocalSocketSingleInstance second(log, folder, 1002);
    second.terminateOthers();
    second.listen([&] { ++secondQuits; });
    ASSERT_TRUE(processEventsUntil([&] { return firstQuits == 1; }));
    EXPECT_EQ(secondQuits, 0);
    EXPECT_FALSE(QFile::exists(folder + "/999"));
    EXPECT_TRUE(QFile::exists(folder + "/notes"));
    EXPECT_TRUE(QFile::exists(folder + "/1002"));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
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
