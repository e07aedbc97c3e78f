#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace quillark::ui {

// Decodes the images the windows show on worker threads, scaled on read to
// the size they are shown at, and keeps the latest ones. A view asks for an
// image and holds the ticket it gets while it still wants it: dropping the
// ticket (showing another clip, closing) means its callback never runs, and a
// decode nobody waits for any more is not started. The newest requests go
// first, so arrowing through a list decodes where the user is, not where they
// were.
class ClipImageLoader : public QObject {
    Q_OBJECT

  public:
    using Ticket = std::shared_ptr<void>;
    using Done = std::function<void(const QImage&)>;

    static constexpr int kThreads = 2;
    static constexpr qint64 kCacheKilobytes = 96 * 1024;

    explicit ClipImageLoader(QObject* parent = nullptr);
    ~ClipImageLoader() override;

    // The image, when it is already decoded for this bound (a null image for
    // a file that could not be read).
    std::optional<QImage> cached(const QString& path, QSize bound) const;
    // Decodes `path` to fit `bound` unless it is cached; `done` runs later on
    // this object's thread, while the ticket is held.
    [[nodiscard]] Ticket request(const QString& path, QSize bound, Done done);

    // How many decodes ran (tests see requests nobody waits for skipped).
    int decodesStarted() const { return decodesStarted_; }

  private:
    struct Waiter {
        Done done;
    };
    struct Job {
        QString path;
        QSize bound;
        std::vector<std::weak_ptr<Waiter>> waiters;
    };

    static QString keyOf(const QString& path, QSize bound);
    void startNext();
    void finished(const QString& key, const QImage& image);

    QCache<QString, QImage> cache_;
    std::map<QString, Job> jobs_;
    std::vector<QString> queue_;  // keys not started yet, newest last
    std::set<QString> running_;
    int decodesStarted_ = 0;
    QThreadPool pool_;
};

}  // namespace quillark::ui
