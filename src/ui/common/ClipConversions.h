#pragma once

#include <QMimeData>
#include <QUrl>
#include <memory>
#include <optional>

#include "store/Clip.h"
#include "store/ImageStore.h"

namespace quillark::ui {

// What a clip becomes when it leaves the windows: the link it opens, the data
// a drag carries and the file a preview window shows.
class ClipConversions {
  public:
    // A link clip's address: its `url`, else (only when `url` is absent) its
    // text, as a strictly parsed URL. None for other kinds and unparsable text.
    static std::optional<QUrl> linkURL(const Clip& clip);

    // The data of a drag of the clip, made when the drag starts: a link as its
    // URL, a file clip as its first file, an image clip as its stored PNG;
    // everything else, and every one of those that cannot be read, as the
    // clip's plain text (empty when it has none). A form too large for one
    // request of the X server is left out; null when none is left.
    static std::unique_ptr<QMimeData> itemProvider(const Clip& clip,
                                                   const std::optional<ImageStore>& store);

    // The stored image when there is one, else the first file of a file clip.
    static std::optional<QUrl> quickLookURL(const Clip& clip,
                                            const std::optional<ImageStore>& store);
};

}  // namespace quillark::ui
