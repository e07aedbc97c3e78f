#pragma once

#include <QObject>

#include "platform/Executor.h"

namespace quillark {

// Runs jobs on the thread of `context` (the GUI thread) through its event loop.
class QtMainExecutor final : public MainExecutor {
  public:
    explicit QtMainExecutor(QObject* context) : context_(context) {}

    void post(Job job) override;
    void postAfter(std::chrono::milliseconds delay, Job job) override;

  private:
    QObject* context_;
};

}  // namespace quillark
