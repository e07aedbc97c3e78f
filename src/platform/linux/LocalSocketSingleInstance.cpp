#include "platform/linux/LocalSocketSingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace quillark {
namespace {

constexpr int kConnectTimeoutMs = 1000;
const QByteArray kQuitRequest = "quit\n";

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
        const qint64 pid = name.toLongLong(&numeric);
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
        socket.write(kQuitRequest);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
        asked_.push_back(pid);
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
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket] { readRequest(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            readRequest(socket);
        }
    });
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
