#include "capture/OcrBackfill.h"

#include "store/AppDatabase.h"
#include "store/ClipRecord.h"
#include "store/ImageStore.h"

namespace quillark {

namespace {
constexpr const char* kWaiting = "image_path IS NOT NULL AND ocr_text IS NULL";
}

std::int64_t OcrBackfill::pendingOCRCount(Connection& db) {
    // Counted within the index of exactly these rows; the planner would
    // otherwise read every image clip through the index of image paths.
    return db
        .fetchValue<std::int64_t>(
            std::string("SELECT COUNT(*) FROM clips INDEXED BY clips_awaiting_ocr WHERE ") +
            kWaiting)
        .value_or(0);
}

std::optional<Clip> OcrBackfill::nextClipForOCR(Connection& db) {
    Statement statement = db.prepare(std::string("SELECT * FROM clips WHERE ") + kWaiting +
                                     " ORDER BY id DESC LIMIT 1");
    std::vector<Clip> clips = fetchClipRows(statement);
    if (clips.empty()) {
        return std::nullopt;
    }
    return std::move(clips.front());
}

void OcrBackfill::saveOCRText(Connection& db, const std::string& text, std::int64_t id) {
    db.execute("UPDATE clips SET ocr_text = ? WHERE id = ?", text, id);
}

OcrBackfill::PassEnd OcrBackfill::runOCRBackfill(AppDatabase& database,
                                                 const ImageStore& imageStore, OcrClient& ocr,
                                                 const Logger& logger, std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::optional<Clip> clip;
        try {
            clip = database.writer().read([](Connection& db) { return nextClipForOCR(db); });
        } catch (const std::exception& e) {
            logger.error("Could not read clips to OCR: %s", {e.what()});
            return PassEnd::failed;
        }
        if (!clip || !clip->id || !clip->imagePath) {
            return PassEnd::finished;
        }
        const std::int64_t id = *clip->id;
        std::string text;
        try {
            text = ocr.recognizeText(imageStore.fileURL(*clip->imagePath).string());
        } catch (const TextRecognitionUnavailable& e) {
            logger.error("OCR failed for clip %lld: %s", {id, e.what()});
            return PassEnd::recognitionUnavailable;
        } catch (const std::exception& e) {
            if (stop.stop_requested()) {
                // Cut short by quitting, not by this picture: it is tried again.
                return PassEnd::stopped;
            }
            logger.error("OCR failed for clip %lld: %s", {id, e.what()});
            text.clear();
        }
        try {
            database.writer().write([&](Connection& db) { saveOCRText(db, text, id); });
        } catch (const std::exception& e) {
            logger.error("Could not save OCR text: %s", {e.what()});
            return PassEnd::failed;
        }
    }
    return PassEnd::stopped;
}

}  // namespace quillark
