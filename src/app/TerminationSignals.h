#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillark {

// SIGTERM (a session ending, `kill`, a service manager), SIGINT and SIGHUP
// would end the process at once and drop the copies not yet stored. While
// this lives they instead call `quit` on the GUI thread, once: the same quit
// as the tray menu's, bounded by its deadline. The handler only writes the
// signal's number to a pipe; everything else happens in the event loop.
// One at a time. It goes when the application ends, and the signals stay
// ignored after it: a second one (Ctrl+C pressed twice, a session manager
// that asks again) would otherwise cut the ending short halfway through.
class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(std::function<void(int signal)> quit);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void readSignal();

    std::function<void(int)> quit_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool quitting_ = false;
};

}  // namespace quillark
