#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Log.h"
#include "platform/SingleInstance.h"

namespace quillark {

// Each instance listens on a local socket named after its process id in a
// private folder of the user's runtime directory ($XDG_RUNTIME_DIR/quillark,
// mode 0700). A new launch connects to every other socket there and writes
// "quit"; sockets nobody answers on are left over from a crash and removed.
// An instance asked to quit counts as running until its process is gone.
// Only the user's own processes are asked and listened to.
class LocalSocketSingleInstance final : public SingleInstance {
  public:
    // Whether the process with this id runs (a zombie has ended).
    using ProcessProbe = std::function<bool(qint64 pid)>;

    // `folder` empty: $XDG_RUNTIME_DIR/quillark; `pid` 0: this process's id.
    explicit LocalSocketSingleInstance(Log& log, QString folder = {}, qint64 pid = 0,
                                       ProcessProbe isRunning = processRunning);
    ~LocalSocketSingleInstance() override;

    bool terminateOthers() override;
    bool othersRunning() const override;
    void listen(std::function<void()> quitRequested) override;
    void close() override;

    static QString defaultFolder();
    static bool processRunning(qint64 pid);

  private:
    bool prepareFolder();
    void accept(class QLocalSocket* socket);
    void readRequest(QLocalSocket* socket);

    Logger log_;
    QString folder_;
    QString ownName_;
    ProcessProbe isRunning_;
    std::vector<qint64> asked_;
    bool folderReady_ = false;
    std::unique_ptr<QLocalServer> server_;
    int openConnections_ = 0;
    std::function<void()> quitRequested_;
};

}  // namespace quillark
