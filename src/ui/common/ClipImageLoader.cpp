#include "ui/common/ClipImageLoader.h"

#include <QMetaObject>
#include <algorithm>

#include "ui/common/ClipImage.h"

namespace quillark::ui {

ClipImageLoader::ClipImageLoader(QObject* parent) : QObject(parent) {
    cache_.setMaxCost(kCacheKilobytes);
    pool_.setMaxThreadCount(kThreads);
}

ClipImageLoader::~ClipImageLoader() {
    // The workers post their results to this object: let the running ones
    // end while it still exists; what they post dies with it.
    pool_.clear();
    pool_.waitForDone();
}

QString ClipImageLoader::keyOf(const QString& path, QSize bound) {
    return QStringLiteral("%1x%2:").arg(bound.width()).arg(bound.height()) + path;
}

std::optional<QImage> ClipImageLoader::cached(const QString& path, QSize bound) const {
    if (const QImage* image = cache_.object(keyOf(path, bound))) {
        return *image;
    }
    return std::nullopt;
}

ClipImageLoader::Ticket ClipImageLoader::request(const QString& path, QSize bound, Done done) {
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(done)});
    const QString key = keyOf(path, bound);
    if (const QImage* image = cache_.object(key)) {
        // Still later, as promised: the caller may not be ready for it yet.
        QMetaObject::invokeMethod(
            this,
            [weak = std::weak_ptr<Waiter>(waiter), image = *image] {
                if (auto alive = weak.lock()) {
                    alive->done(image);
                }
            },
            Qt::QueuedConnection);
        return waiter;
    }
    Job& job = jobs_[key];
    job.path = path;
    job.bound = bound;
    job.waiters.push_back(waiter);
    if (running_.count(key) == 0) {
        queue_.erase(std::remove(queue_.begin(), queue_.end(), key), queue_.end());
        queue_.push_back(key);
        startNext();
    }
    return waiter;
}

void ClipImageLoader::startNext() {
    while (static_cast<int>(running_.size()) < kThreads && !queue_.empty()) {
        const QString key = queue_.back();
        queue_.pop_back();
        auto found = jobs_.find(key);
        if (found == jobs_.end()) {
            continue;
        }
        auto& waiters = found->second.waiters;
        waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                     [](const auto& weak) { return weak.expired(); }),
                      waiters.end());
        if (waiters.empty()) {
            jobs_.erase(found);
            continue;
        }
        running_.insert(key);
        ++decodesStarted_;
        pool_.start([this, key, path = found->second.path, bound = found->second.bound] {
            const QImage image = ClipImage::decode(path, bound);
            QMetaObject::invokeMethod(
                this, [this, key, image] { finished(key, image); }, Qt::QueuedConnection);
        });
    }
}

void ClipImageLoader::finished(const QString& key, const QImage& image) {
    running_.erase(key);
    const qint64 kilobytes = std::max<qint64>(1, image.sizeInBytes() / 1024);
    if (kilobytes <= kCacheKilobytes) {
        cache_.insert(key, new QImage(image), kilobytes);
    }
    std::vector<std::weak_ptr<Waiter>> waiters;
    if (auto found = jobs_.find(key); found != jobs_.end()) {
        waiters = std::move(found->second.waiters);
        jobs_.erase(found);
    }
    for (const auto& weak : waiters) {
        if (auto waiter = weak.lock()) {
            waiter->done(image);
        }
    }
    startNext();
}

}  // namespace quillark::ui
