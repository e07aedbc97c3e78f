#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>

#include "platform/Log.h"
#include "platform/SingleInstance.h"

namespace quillark {

// Each instance listens on a local socket named after its process id in a
// private folder of the user's runtime directory ($XDG_RUNTIME_DIR/quillark,
// mode 0700). A new launch connects to every other socket there and writes
// "quit"; sockets nobody answers on are left over from a crash and removed.
class LocalSocketSingleInstance final : public SingleInstance {
  public:
    // `folder` empty: $XDG_RUNTIME_DIR/quillark; `pid` 0: this process's id.
    explicit LocalSocketSingleInstance(Log& log, QString folder = {}, qint64 pid = 0);
    ~LocalSocketSingleInstance() override;

    void terminateOthers() override;
    void listen(std::function<void()> quitRequested) override;

    static QString defaultFolder();

  private:
    bool prepareFolder();
    void readRequest(class QLocalSocket* socket);

    Logger log_;
    QString folder_;
    QString ownName_;
    bool folderReady_ = false;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> quitRequested_;
};

}  // namespace quillark
