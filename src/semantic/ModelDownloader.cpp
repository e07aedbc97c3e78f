#include "semantic/ModelDownloader.h"

#include <fcntl.h>

#include <string>
#include <system_error>
#include <utility>

#include "semantic/EmbedError.h"
#include "semantic/FileDescriptor.h"
#include "semantic/PartWriter.h"
#include "semantic/Sha256OfFile.h"
#include "semantic/StripAudioEncoder.h"

namespace quillark {

namespace fs = std::filesystem;

namespace {

bool hasExactSize(const fs::path& path, std::int64_t byteSize) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return !error && size == static_cast<std::uintmax_t>(byteSize);
}

fs::path partPathOf(const fs::path& path) {
    fs::path part = path;
    part += ".part";
    return part;
}

void removeIgnoringErrors(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A file the program holds no digest for could be anything the server sent;
// it is never put in place.
void requireKnownDigest(const ModelFile& file) {
    if (!file.hasKnownDigest()) {
        throw EmbedError(file.name + " can't be verified: this build has no SHA-256 digest for it");
    }
}

}  // namespace

ModelDownloader::ModelDownloader(fs::path directory, std::shared_ptr<HttpClient> session)
    : ModelDownloader(std::move(directory), std::move(session), Options()) {}

ModelDownloader::ModelDownloader(fs::path directory, std::shared_ptr<HttpClient> session,
                                 Options options)
    : directory_(std::move(directory)),
      session_(std::move(session)),
      options_(std::move(options)) {}

fs::path ModelDownloader::download(const ModelFile& file, const Progress& progress,
                                   std::stop_token stop) const {
    const fs::path target = directory_ / file.name;
    if (hasExactSize(target, file.byteSize)) {
        return target;
    }
    requireKnownDigest(file);
    fs::create_directories(directory_);

    const fs::path part = partPathOf(target);
    FileDescriptor handle = FileDescriptor::open(part, O_WRONLY | O_CREAT);
    const std::uint64_t resumeOffset = handle.seekToEnd();

    std::uint64_t received = resumeOffset;
    if (file.byteSize > 0 && resumeOffset < static_cast<std::uint64_t>(file.byteSize)) {
        HttpRequest request;
        request.url = file.url;
        request.headers.emplace_back("Range", "bytes=" + std::to_string(resumeOffset) + "-");
        request.idleTimeout = options_.idleTimeout;
        PartWriter writer(handle, resumeOffset, file.byteSize, progress);
        received = writer.run(*session_, request, std::move(stop));
    }
    handle.close();

    if (received != static_cast<std::uint64_t>(file.byteSize) ||
        sha256OfFile(part) != file.sha256) {
        removeIgnoringErrors(part);
        throw EmbedError(file.name + " failed verification; it will download again");
    }
    removeIgnoringErrors(target);
    fs::rename(part, target);
    if (progress) {
        progress(1.0);
    }
    return target;
}

fs::path ModelDownloader::prepareImageModel(const Progress& progress, std::stop_token stop) const {
    const ModelFile& trimmed = options_.trimmedVisionProjector;
    const fs::path target = directory_ / trimmed.name;
    if (hasExactSize(target, trimmed.byteSize)) {
        return target;
    }
    // Checked before the long download: a trim that cannot be verified is never installed.
    requireKnownDigest(trimmed);

    const fs::path full = download(options_.visionProjector, progress, std::move(stop));
    const fs::path part = partPathOf(target);
    stripAudioEncoder(full, part);
    if (sha256OfFile(part) != trimmed.sha256) {
        removeIgnoringErrors(part);
        throw EmbedError("The vision encoder didn't strip as expected");
    }
    removeIgnoringErrors(target);
    fs::rename(part, target);
    removeIgnoringErrors(full);
    return target;
}

}  // namespace quillark
