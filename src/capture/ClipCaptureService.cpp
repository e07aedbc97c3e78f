#include "capture/ClipCaptureService.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "platform/RegularFileReader.h"
#include "store/ClipRecord.h"

namespace quillark {
namespace {

// Filename extensions of image types (what the platform's type table counts
// as images). The test is by name alone; the content decides at decoding.
bool hasImageExtension(const std::string& path) {
    static const std::set<std::string> extensions = {
        "png",  "jpg", "jpeg", "jpe", "gif", "tif", "tiff", "bmp", "webp", "heic", "heif", "ico",
        "icns", "svg", "tga",  "ppm", "pgm", "pbm", "pnm",  "xbm", "xpm",  "jp2",  "avif"};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extensions.count(extension) != 0;
}

std::string_view asChars(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes only the two image columns, so that a bump or a pin made since the
// clip was read survives. False when the row is gone.
bool setImagePaths(Connection& db, std::int64_t id, const ImageStore::Paths& paths) {
    return db.execute("UPDATE clips SET image_path = ?, thumb_path = ? WHERE id = ?",
                      paths.imagePath, paths.thumbPath, id) != 0;
}

}  // namespace

ClipCaptureService::ClipCaptureService(AppDatabase& database, ImageStore imageStore)
    : database_(database),
      imageStore_(std::move(imageStore)),
      ownActor_(std::make_unique<SerialExecutor>()),
      actor_(*ownActor_) {}

ClipCaptureService::ClipCaptureService(AppDatabase& database, ImageStore imageStore,
                                       Executor& actor)
    : database_(database), imageStore_(std::move(imageStore)), actor_(actor) {}

ClipCaptureService::~ClipCaptureService() {
    // Queued captures still finish; a running import stops at its next clip.
    stopping_ = true;
}

std::future<ClipCaptureService::Outcome> ClipCaptureService::capture(CapturedContent content,
                                                                     ClipSource source,
                                                                     Date capturedAt) {
    return capture(std::make_shared<const CapturedContent>(std::move(content)), std::move(source),
                   capturedAt);
}

std::future<ClipCaptureService::Outcome> ClipCaptureService::capture(
    std::shared_ptr<const CapturedContent> content, ClipSource source, Date capturedAt) {
    return submit([this, content = std::move(content), source = std::move(source), capturedAt] {
        return captureNow(*content, source, capturedAt);
    });
}

ClipCaptureService::Outcome ClipCaptureService::captureNow(const CapturedContent& content,
                                                           const ClipSource& source,
                                                           Date capturedAt) {
    // The open database keeps writing into its file wherever it went: a clip
    // stored there now would be lost, or land in a file that is not ours. A
    // path left empty gets a fresh history instead.
    database_.requireFileAtPath();
    auto bumped = database_.writer().write([&](Connection& db) {
        return AppDatabase::bumpDuplicate(db, content.contentHash, capturedAt);
    });
    if (bumped) {
        return {OutcomeKind::duplicate, std::move(*bumped)};
    }

    Clip clip;
    clip.createdAt = capturedAt;
    clip.lastUsedAt = capturedAt;
    clip.kind = content.kind;
    clip.sourceBundleID = source.bundleID;
    clip.sourceAppName = source.appName;
    clip.text = content.text;
    clip.rtfData = content.rtfData;
    clip.htmlData = content.htmlData;
    clip.url = content.url;
    clip.contentHash = content.contentHash;
    clip.byteSize = content.byteSize;

    if (content.kind == ClipKind::file) {
        if (auto paths = storeSingleFileImage(clip)) {
            clip.imagePath = std::move(paths->imagePath);
            clip.thumbPath = std::move(paths->thumbPath);
        }
    } else if (content.kind == ClipKind::image && content.imageData) {
        auto paths = imageStore_.save(asChars(*content.imageData));
        clip.imagePath = std::move(paths.imagePath);
        clip.thumbPath = std::move(paths.thumbPath);
    }

    try {
        auto inserted = database_.writer().write(
            [&](Connection& db) { return AppDatabase::insertClip(db, clip); });
        return {OutcomeKind::inserted, std::move(inserted)};
    } catch (...) {
        if (clip.imagePath) {
            imageStore_.removeImages(*clip.imagePath, clip.thumbPath.value_or(""));
        }
        throw;
    }
}

std::optional<ImageStore::Paths> ClipCaptureService::storeSingleFileImage(const Clip& clip) const {
    const auto files = clip.fileURLs();
    if (files.size() != 1 || !hasImageExtension(files.front().path())) {
        return std::nullopt;
    }
    const auto bytes = RegularFileReader::readAll(files.front().path(),
                                                  static_cast<std::size_t>(maxFileImageBytes));
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return imageStore_.save(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::future<void> ClipCaptureService::backfillFileImages() {
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    actor_.post([this, done] { backfillPage(0, done); });
    return result;
}

// A page of candidates at a time: reading all of them at once held captures
// up for as long as it takes to read every file clip of a large history.
void ClipCaptureService::backfillPage(std::int64_t afterID,
                                      std::shared_ptr<std::promise<void>> done) {
    if (stopping_) {
        done->set_value();
        return;
    }
    std::shared_ptr<std::vector<Clip>> clips;
    try {
        clips =
            std::make_shared<std::vector<Clip>>(database_.writer().read([afterID](Connection& db) {
                Statement select = db.prepare(
                    "SELECT * FROM clips WHERE kind = 'file' AND image_path IS NULL AND id > ?\n"
                    "ORDER BY id LIMIT ?");
                select.bind(afterID, backfillPageSize);
                return fetchClipRows(select);
            }));
    } catch (...) {
        done->set_exception(std::current_exception());
        return;
    }
    if (clips->empty()) {
        done->set_value();
        return;
    }
    actor_.post([this, clips, done] { backfillFrom(clips, 0, done); });
}

void ClipCaptureService::backfillFrom(std::shared_ptr<std::vector<Clip>> clips, std::size_t next,
                                      std::shared_ptr<std::promise<void>> done) {
    if (stopping_) {
        done->set_value();
        return;
    }
    if (next >= clips->size()) {
        if (static_cast<std::int64_t>(clips->size()) < backfillPageSize) {
            done->set_value();
        } else {
            backfillPage(clips->back().id.value_or(0), done);
        }
        return;
    }
    const Clip& clip = (*clips)[next];
    if (const auto paths = storeSingleFileImage(clip); paths && clip.id) {
        bool stored = false;
        try {
            stored = database_.writer().write(
                [&](Connection& db) { return setImagePaths(db, *clip.id, *paths); });
        } catch (...) {
            // The files just saved stay unreferenced until the next sweep.
            done->set_exception(std::current_exception());
            return;
        }
        if (!stored) {
            // Removed since the page was read (retention, the user): its
            // picture belongs to nothing, and the clips after it still wait.
            imageStore_.removeImages(paths->imagePath, paths->thumbPath);
        }
    }
    // The next clip is a job of its own, behind any capture asked for meanwhile.
    actor_.post([this, clips, next, done] { backfillFrom(clips, next + 1, done); });
}

std::future<std::filesystem::file_time_type> ClipCaptureService::orphanCutoff() {
    return submit([] { return std::filesystem::file_time_type::clock::now() - orphanGracePeriod; });
}

}  // namespace quillark
