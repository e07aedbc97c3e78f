/*
 * Fetches model files into a shared models folder and builds the vision-only encoder file from the
 * full one. download first takes a file of exact size as done, then finds the expected digest
 * (built in, remembered, or from the host's pointer record), appends the missing range to the
 * ".part" file, and checks size and SHA-256 before renaming it into place. Creating the folder,
 * opening the part file and moving files go through ModelFolder::write with the stop token, which
 * refuses them once a stop is requested. prepareImageModel downloads the full projector, strips it
 * into a part file, checks it with verifyTrim and deletes the full download.
 */
#include "semantic/ModelDownloader.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/HttpError.h"
#include "semantic/EmbedError.h"
#include "semantic/FileDescriptor.h"
#include "semantic/LfsPointer.h"
#include "semantic/PartWriter.h"
#include "semantic/Sha256OfFile.h"
#include "semantic/StripAudioEncoder.h"
#include "semantic/VisionOnlyProjector.h"

namespace quillark {

namespace fs = std::filesystem;

namespace {

// Any error, a missing file included, counts as no match.
bool hasExactSize(const fs::path& path, std::int64_t byteSize) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return !error && size == static_cast<std::uintmax_t>(byteSize);
}

// For example "model.gguf" becomes "model.gguf.part" in the same folder.
fs::path partPathOf(const fs::path& path) {
    fs::path part = path;
    part += ".part";
    return part;
}

void removeIgnoringErrors(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

EmbedError verificationFailed(const ModelFile& file) {
    return EmbedError(file.name + " failed verification; it will download again");
}

// The old target is removed first; a failing rename throws filesystem_error.
void moveIntoPlace(const fs::path& part, const fs::path& target) {
    removeIgnoringErrors(target);
    fs::rename(part, target);
}

}  // namespace

ModelDownloader::ModelDownloader(fs::path directory, std::shared_ptr<HttpClient> session)
    : ModelDownloader(std::move(directory), std::move(session), Options()) {}

ModelDownloader::ModelDownloader(fs::path directory, std::shared_ptr<HttpClient> session,
                                 Options options)
    : folder_(std::make_shared<ModelFolder>(std::move(directory))),
      session_(std::move(session)),
      options_(std::move(options)) {}

// Looked up in order: digest fixed by the build, digest remembered from an earlier attempt, then
// the pointer record, whose digest is remembered so a resumed download is checked against the same
// value.
std::string ModelDownloader::expectedDigest(const ModelFile& file, const fs::path& part,
                                            std::stop_token stop) const {
    if (file.hasKnownDigest()) {
        return file.sha256;
    }
    if (auto recorded = folder_->recordedDigest(file.name)) {
        return *recorded;
    }
    // A file the program holds no digest for could be anything the server
    // sent; it is never put in place.
    if (file.pointerUrl.empty()) {
        throw EmbedError(file.name + " can't be verified: this build has no SHA-256 digest for it");
    }
    const LfsPointer pointer =
        LfsPointer::fetch(*session_, file.pointerUrl, file.name, options_.idleTimeout, stop);
    // A pointer with another size describes a different file, so the partial bytes are dropped as
    // well.
    if (pointer.size != file.byteSize) {
        removeIgnoringErrors(part);
        throw verificationFailed(file);
    }
    folder_->write(stop, [&] { folder_->recordDigest(file.name, pointer.sha256); });
    return pointer.sha256;
}

fs::path ModelDownloader::download(const ModelFile& file, const Progress& progress,
                                   std::stop_token stop) const {
    const fs::path target = folder_->pathOf(file.name);
    // Size alone decides here; a complete file in place is not hashed again.
    if (hasExactSize(target, file.byteSize)) {
        return target;
    }
    if (!session_) {
        throw HttpError(HttpError::Kind::failed, "No network client for downloads");
    }
    folder_->write(stop, [&] { fs::create_directories(folder_->directory()); });
    const fs::path part = partPathOf(target);
    const std::string digest = expectedDigest(file, part, stop);

    FileDescriptor handle;
    // O_CREAT without O_TRUNC keeps earlier bytes; with 1000 bytes already there, seekToEnd
    // returns 1000 and the request asks for "bytes=1000-".
    folder_->write(stop, [&] { handle = FileDescriptor::open(part, O_WRONLY | O_CREAT); });
    const std::uint64_t resumeOffset = handle.seekToEnd();

    std::uint64_t received = resumeOffset;
    // No request is made when the part already holds the whole size; the size and hash check still
    // runs.
    if (file.byteSize > 0 && resumeOffset < static_cast<std::uint64_t>(file.byteSize)) {
        HttpRequest request;
        request.url = file.url;
        request.headers.emplace_back("Range", "bytes=" + std::to_string(resumeOffset) + "-");
        request.idleTimeout = options_.idleTimeout;
        PartWriter writer(handle, resumeOffset, file.byteSize, progress);
        received = writer.run(*session_, request, stop);
    }
    handle.close();

    // On mismatch both the part and the remembered digest go, so the next attempt starts from zero
    // and fetches the digest again.
    if (received != static_cast<std::uint64_t>(file.byteSize) || sha256OfFile(part) != digest) {
        removeIgnoringErrors(part);
        folder_->forgetDigest(file.name);
        throw verificationFailed(file);
    }
    folder_->write(stop, [&] { moveIntoPlace(part, target); });
    // The record only serves resumes of an unfinished download, so it is dropped once the file is
    // in place.
    folder_->forgetDigest(file.name);
    if (progress) {
        progress(1.0);
    }
    return target;
}

bool ModelDownloader::trimmedFileStillMatches(const fs::path& target) const {
    const ModelFile& trimmed = options_.trimmedVisionProjector;
    if (trimmed.hasKnownDigest()) {
        // With a build digest, verifyTrim already checked the file against it when it was made.
        return true;  // a file found in place is taken by its size
    }
    const auto recorded = folder_->recordedDigest(trimmed.name);
    // A file with no record is also accepted.
    return !recorded || sha256OfFile(target) == *recorded;
}

void ModelDownloader::verifyTrim(const fs::path& part, std::stop_token stop) const {
    const ModelFile& trimmed = options_.trimmedVisionProjector;
    std::optional<std::string> digest;
    if (trimmed.hasKnownDigest()) {
        if (sha256OfFile(part) != trimmed.sha256) {
            removeIgnoringErrors(part);
            throw EmbedError("The vision encoder didn't strip as expected");
        }
    } else {
        // Made from a verified source: taken when it has the published size and
        // is the vision-only projector trimming makes, then remembered.
        if (!hasExactSize(part, trimmed.byteSize) || !isVisionOnlyProjector(part)) {
            removeIgnoringErrors(part);
            throw EmbedError("The vision encoder didn't strip as expected");
        }
        digest = sha256OfFile(part);
    }
    const fs::path target = folder_->pathOf(trimmed.name);
    // The part is given as leftover, so a stop requested before the move removes it instead of
    // installing it.
    folder_->write(
        stop,
        [&] {
            if (digest) {
                folder_->recordDigest(trimmed.name, *digest);
            }
            moveIntoPlace(part, target);
        },
        part);
}

fs::path ModelDownloader::prepareImageModel(const Progress& progress, std::stop_token stop) const {
    const ModelFile& trimmed = options_.trimmedVisionProjector;
    const fs::path target = folder_->pathOf(trimmed.name);
    // A file of the right size is checked against its remembered digest before use.
    if (hasExactSize(target, trimmed.byteSize)) {
        if (trimmedFileStillMatches(target)) {
            return target;
        }
        // Changed since it was made: made again from the published file.
        removeIgnoringErrors(target);
        folder_->forgetDigest(trimmed.name);
    }

    const fs::path full = download(options_.visionProjector, progress, stop);
    const fs::path part = partPathOf(target);
    // An empty write only checks for a stop, throwing before the long strip starts.
    folder_->write(stop, [] {});
    stripAudioEncoder(full, part);
    verifyTrim(part, stop);
    // The full file is kept only until the trimmed copy is in place.
    removeIgnoringErrors(full);
    return target;
}

}  // namespace quillark
