/*
 * Wraps a SearchService results stream in a QObject: each delivered list is stored before it is
 * signalled, and a failure marks the stream ended and signals its message.
 */
#include "model/SearchStream.h"
#include "model/ErrorText.h"

#include <exception>

namespace quillark {
SearchStream::SearchStream(const SearchService& service, Executor& main, std::string query,
                           ClipFilter filter, ClipSort sort, std::int64_t limit, QObject* parent)
    : QObject(parent) {
    stream_ = service.results(
        main, std::move(query), std::move(filter), sort, limit,
        [this](std::vector<Clip> clips) {
            clips_ = std::move(clips);
            emit batch(clips_);
        },
        [this](std::exception_ptr error) {
            // ended_ is set before the emit, so slots that query ended() already see true.
            ended_ = true;
            emit failed(QString::fromStdString(errorText(error)));
        });
}

SearchStream::~SearchStream() {
    // The stream is cancelled explicitly, before any member is torn down, so no callback capturing
    // this can run during destruction.
    stream_.cancel();
}

}  // namespace quillark
