#include "platform/linux/shell/LocalSocketSingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace quillark {
namespace {

constexpr int kConnectTimeoutMs = 1000;
const QByteArray kQuitRequest = "quit\n";
// A launch writes its request at once; a connection that has said nothing
// useful by then, or one past the few a relaunch needs, is some other
// program's, and each would hold a descriptor for as long as it stays open.
constexpr int kRequestTimeoutMs = 2000;
constexpr int kMaxOpenConnections = 8;

// The process at the other end of a connected local socket, as the kernel
// recorded it when the connection was made.
std::optional<ucred> peerOf(qintptr descriptor) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return std::nullopt;
    }
    return peer;
}

bool isOwnUser(const std::optional<ucred>& peer) {
    return peer && peer->uid == ::getuid();
}

}  // namespace

LocalSocketSingleInstance::LocalSocketSingleInstance(Log& log, QString folder, qint64 pid,
                                                     ProcessProbe isRunning)
    : log_(log, LogCategory::app),
      folder_(folder.isEmpty() ? defaultFolder() : folder),
      ownName_(QString::number(pid != 0 ? pid : QCoreApplication::applicationPid())),
      isRunning_(std::move(isRunning)) {}

LocalSocketSingleInstance::~LocalSocketSingleInstance() {
    close();
}

void LocalSocketSingleInstance::close() {
    if (server_) {
        server_->close();  // removes the socket file
        server_.reset();
    }
}

bool LocalSocketSingleInstance::processRunning(qint64 pid) {
    if (pid <= 0) {
        return false;
    }
    // "pid (name) S ...": the state follows the last parenthesis (the name may hold one).
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const auto nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size()) {
        return false;
    }
    const char state = line.at(nameEnd + 2);
    return state != 'Z' && state != 'X';
}

bool LocalSocketSingleInstance::othersRunning() const {
    return std::any_of(asked_.begin(), asked_.end(),
                       [this](qint64 pid) { return isRunning_ && isRunning_(pid); });
}

QString LocalSocketSingleInstance::defaultFolder() {
    // Qt checks that the runtime directory is the user's own with mode 0700.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/quillark";
}

bool LocalSocketSingleInstance::prepareFolder() {
    if (folderReady_) {
        return true;
    }
    const QByteArray path = QFile::encodeName(folder_);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        log_.error("Could not create the instance folder: %s", {path.toStdString()});
        return false;
    }
    struct stat info {};
    // Another user's folder, or one others can write to, could hand us a socket of theirs.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        log_.error("The instance folder is not private to this user: %s", {path.toStdString()});
        return false;
    }
    folderReady_ = true;
    return true;
}

bool LocalSocketSingleInstance::terminateOthers() {
    if (!prepareFolder()) {
        return false;
    }
    const QStringList entries = QDir(folder_).entryList(QDir::System | QDir::Files);
    bool askedAny = false;
    for (const QString& name : entries) {
        bool numeric = false;
        name.toLongLong(&numeric);
        if (!numeric || name == ownName_) {
            continue;
        }
        const QString path = folder_ + "/" + name;
        QLocalSocket socket;
        socket.connectToServer(path);
        // A local connect either succeeds or fails at once; the wait only bounds a stuck peer.
        if (!socket.waitForConnected(kConnectTimeoutMs)) {
            QLocalServer::removeServer(path);
            continue;
        }
        // The listener's own process, not the name its socket file was given.
        const auto peer = peerOf(socket.socketDescriptor());
        if (!isOwnUser(peer)) {
            socket.abort();
            continue;
        }
        socket.write(kQuitRequest);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
        asked_.push_back(peer->pid);
        askedAny = true;
    }
    return askedAny;
}

void LocalSocketSingleInstance::listen(std::function<void()> quitRequested) {
    quitRequested_ = std::move(quitRequested);
    if (!prepareFolder()) {
        return;
    }
    const QString path = folder_ + "/" + ownName_;
    QLocalServer::removeServer(path);  // a previous process that had our id and crashed
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        log_.error("Could not listen for later launches: %{public}s",
                   {server_->errorString().toStdString()});
        server_.reset();
        return;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            accept(socket);
        }
    });
}

void LocalSocketSingleInstance::accept(QLocalSocket* socket) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QObject::destroyed, server_.get(), [this] { --openConnections_; });
    ++openConnections_;
    // Only this user's own programs may ask: the socket's folder keeps others
    // out, and this holds should its permissions ever be wider.
    if (!isOwnUser(peerOf(socket->socketDescriptor()))) {
        log_.error("Refused a request from another user");
        socket->abort();
        return;
    }
    if (openConnections_ > kMaxOpenConnections) {
        socket->abort();
        return;
    }
    socket->setReadBufferSize(kQuitRequest.size() + 1);
    QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QLocalSocket::readyRead, socket,
                     [this, socket] { readRequest(socket); });
    readRequest(socket);
}

void LocalSocketSingleInstance::readRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kQuitRequest.size()) {
            socket->abort();  // not one of ours
        }
        return;
    }
    const QByteArray line = socket->readLine(kQuitRequest.size() + 1);
    socket->disconnectFromServer();
    if (line == kQuitRequest && quitRequested_) {
        log_.info("Another launch asked this instance to quit");
        quitRequested_();
    }
}

}  // namespace quillark
