#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "search/SearchService.h"
#include "store/Clip.h"

namespace quillark {

// A live search handed to a view: `batch` brings each complete list (each
// replacing the last), `failed` the error that ended it, both on the GUI
// thread. Destroying the handle stops the search, and no signal is emitted
// after that, even for lists already on their way.
class SearchStream final : public QObject {
    Q_OBJECT

  public:
    // Starts `service`'s search; deliveries go through `main`.
    SearchStream(const SearchService& service, Executor& main, std::string query, ClipFilter filter,
                 ClipSort sort, std::int64_t limit, QObject* parent = nullptr);
    ~SearchStream() override;

    // The latest list (empty before the first).
    const std::vector<Clip>& clips() const { return clips_; }
    bool ended() const { return ended_; }

  signals:
    void batch(const std::vector<Clip>& clips);
    void failed(const QString& message);

  private:
    std::vector<Clip> clips_;
    bool ended_ = false;
    SearchService::Stream stream_;  // last: cancelled first on destruction
};

}  // namespace quillark
