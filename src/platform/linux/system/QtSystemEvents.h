#pragma once

#include <QObject>

#include "platform/Log.h"
#include "platform/SystemEvents.h"

namespace quillark {

// "Became active" is the application's state turning active; "woke" is
// logind's PrepareForSleep(false) on the system bus. Without a system bus
// there are no wake notifications, which is logged once and is no error.
class QtSystemEvents final : public QObject, public SystemEvents {
    Q_OBJECT

  public:
    explicit QtSystemEvents(Logger log, QObject* parent = nullptr);

    void setBecameActiveHandler(Handler handler) override { becameActive_ = std::move(handler); }
    void setWokeHandler(Handler handler) override { woke_ = std::move(handler); }

  private slots:
    void prepareForSleep(bool sleeping);

  private:
    Handler becameActive_;
    Handler woke_;
};

}  // namespace quillark
