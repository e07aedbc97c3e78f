// The Linux stand-ins the application shell uses, on the offscreen platform.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "fakes/MemoryLog.h"
#include "platform/linux/shell/LocalSocketSingleInstance.h"
#include "platform/linux/shell/MessageBoxConfirmPrompt.h"
#include "platform/linux/shell/PackageManagerUpdater.h"
#include "platform/linux/shell/TaskbarActivationPolicy.h"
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
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
    return done();
}

TEST(LocalSocketSingleInstance, AsksEveryOtherInstanceToQuitAndClearsLeftovers) {
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "instances").string());
    test::MemoryLog log;
    int firstQuits = 0;
    int secondQuits = 0;
    // Process ids as the probe sees them: the listener (this process) runs
    // until the test ends it; names of socket files are no process ids to it.
    const qint64 self = QCoreApplication::applicationPid();
    std::set<qint64> running{self, 999, 1001};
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
    running.erase(self);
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

// The descriptors this process has open.
int openDescriptors() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::System | QDir::Files).size());
}

// A raw connection to a local socket, as any other program would make one;
// -1 when it fails.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                std::min<std::size_t>(name.size(), sizeof(address.sun_path) - 1));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the connection (a read sees its end).
bool closedByPeer(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(LocalSocketSingleInstance, PeersThatSayNothingUsefulAreClosedAndHoldNothing) {
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "instances").string());
    test::MemoryLog log;
    int quits = 0;
    LocalSocketSingleInstance instance(log, folder, 1001, [](qint64) { return false; });
    instance.listen([&] { ++quits; });
    const QString path = folder + "/1001";
    const int before = openDescriptors();

    // Some write something that is not a request, or far too much: each is
    // closed from our side at once.
    const std::string huge(1 << 16, 'x');
    const std::vector<std::string> garbage = {
        "\n",         "QUIT\n",  "quit\r\n", std::string("q\0it\n", 6),
        "quitquit\n", "quit!\n", "quiet\n",  huge};
    for (const std::string& bytes : garbage) {
        const int fd = connectTo(path);
        ASSERT_GE(fd, 0);
        ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        EXPECT_TRUE(processEventsUntil([&] { return closedByPeer(fd); })) << bytes.substr(0, 10);
        ::close(fd);
    }

    // A careless program connects again and again and never writes: none of
    // its connections stays open on our side for long.
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectTo(path);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(
        processEventsUntil([&] { return std::all_of(idle.begin(), idle.end(), closedByPeer); }));
    EXPECT_TRUE(processEventsUntil([&] {
        return openDescriptors() <= before + static_cast<int>(idle.size());
    })) << openDescriptors()
        << " open, " << before << " before";
    for (int fd : idle) {
        ::close(fd);
    }
    EXPECT_EQ(quits, 0);

    // A real request after all that still works.
    LocalSocketSingleInstance later(log, folder, 1002, [](qint64) { return true; });
    EXPECT_TRUE(later.terminateOthers());
    EXPECT_TRUE(processEventsUntil([&] { return quits == 1; }));
}

// Runs `body` in a child process acting as the user "nobody"; its exit status.
int asNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(90);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LocalSocketSingleInstance, AnotherUserCanNeitherCommandNorBeCommanded) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "instances").string());
    test::MemoryLog log;
    int quits = 0;
    LocalSocketSingleInstance instance(log, folder, 1001, [](qint64) { return true; });
    instance.listen([&] { ++quits; });
    // Permissions wider than they should be, after the instance checked them.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(folder + "/1001").constData(), 0777);

    const QString path = folder + "/1001";
    const int wrote = asNobody([&] {
        const int fd = connectTo(path);
        if (fd < 0) {
            return 2;
        }
        return ::send(fd, "quit\n", 5, MSG_NOSIGNAL) == 5 ? 0 : 3;
    });
    ASSERT_EQ(wrote, 0) << "the test's own permissions let the other user in";
    EXPECT_TRUE(processEventsUntil([&] { return log.contains(LogLevel::error, "another user"); }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(quits, 0);

    // A socket of another user's process in the folder is never asked to quit,
    // and one of ours counts by the process that really listens on it.
    const std::filesystem::path open = dir.path() / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0777);
    const std::string otherPath = (open / "theirs").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t listener = ::fork();
    if (listener == 0) {
        ::close(ready[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(90);
        }
        QLocalServer::removeServer(QString::fromStdString(otherPath));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, otherPath.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd, 8) != 0) {
            ::_exit(91);
        }
        (void)::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ::chmod(dir.path().c_str(), 0700);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ASSERT_EQ(::rename(otherPath.c_str(), QFile::encodeName(folder + "/2002").constData()), 0);
    instance.close();
    QLocalServer ours;
    ASSERT_TRUE(ours.listen(folder + "/1"));  // named like a process it is not

    std::vector<qint64> probed;
    LocalSocketSingleInstance later(log, folder, 1003, [&](qint64 pid) {
        probed.push_back(pid);
        return true;
    });
    EXPECT_TRUE(later.terminateOthers());
    EXPECT_TRUE(later.othersRunning());
    EXPECT_EQ(probed, std::vector<qint64>{QCoreApplication::applicationPid()});
    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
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

// Answers the message box that `confirm` opens as the user would: with a
// click on the button titled `choice`, or with Return when it is empty.
bool answer(const QString& choice, bool destructive) {
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (choice.isEmpty()) {
            // To the button with the focus, as a key the user presses goes.
            QWidget* focused = box->focusWidget() != nullptr ? box->focusWidget() : box;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(focused, &press);
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == choice) {
                b->click();
            }
        }
    });
    MessageBoxConfirmPrompt prompt;
    return prompt.confirm(
        {"Clear clipboard history?", "Gone for good.", "Clear History", "Cancel", destructive});
}

TEST(MessageBoxConfirmPrompt, TrueOnlyForTheFirstButtonAndReturnNeverDestroys) {
    struct Case {
        const char* what;
        QString choice;
        bool destructive;
        bool confirmed;
    };
    const Case cases[] = {
        {"the first button confirms", "Clear History", true, true},
        {"Cancel does not", "Cancel", true, false},
        {"Return cancels what destroys data", "", true, false},
        {"Return confirms what does not", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answer(c.choice, c.destructive), c.confirmed);
    }
}

}  // namespace
}  // namespace quillark
