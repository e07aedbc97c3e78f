#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "capture/OcrClient.h"
#include "platform/Log.h"
#include "store/Clip.h"

namespace quillark {

class AppDatabase;
class Connection;
class ImageStore;

// Gives every clip with a stored picture the text recognised in it, newest
// first, one clip at a time. "ocr_text" NULL with an image path means waiting;
// afterwards it holds the text, or the empty string when recognition failed or
// found nothing (never retried).
class OcrBackfill {
  public:
    // Why a pass ended.
    enum class PassEnd { finished, stopped, recognitionUnavailable, failed };

    static std::int64_t pendingOCRCount(Connection& db);
    // The waiting clip with the highest id.
    static std::optional<Clip> nextClipForOCR(Connection& db);
    static void saveOCRText(Connection& db, const std::string& text, std::int64_t id);

    // Runs the pass until nothing waits, `stop` is requested (checked before
    // each clip) or a read or write fails. Blocks: for a background thread.
    // When recognition can't run at all (the helper can't start, no language
    // data) the pass ends without marking the clip, so that it is tried again
    // on a later pass instead of being stamped with empty text.
    // Recognition that can't run ends the pass with recognitionUnavailable, so
    // that the caller can wait before it tries again.
    static PassEnd runOCRBackfill(AppDatabase& database, const ImageStore& imageStore,
                                  OcrClient& ocr, const Logger& logger, std::stop_token stop = {});
};

}  // namespace quillark
