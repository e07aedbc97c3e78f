#include "platform/linux/system/QtMainExecutor.h"

#include <QMetaObject>
#include <QTimer>

namespace quillark {

void QtMainExecutor::post(Job job) {
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

void QtMainExecutor::postAfter(std::chrono::milliseconds delay, Job job) {
    // QTimer::singleShot must be called on the context's thread to start a timer
    // there, so hop first.
    post([context = context_, delay, job = std::move(job)]() mutable {
        QTimer::singleShot(delay, context, std::move(job));
    });
}

}  // namespace quillark
