#pragma once

#include "capture/OcrClient.h"
#include "semantic/ImageEmbedding.h"

namespace quillark {

// What the application asks of the index helper: image vectors for Smart
// search and the text in pictures for the OCR backfill. The application's
// client runs the helper as a child process; tests put a stand-in in its place.
class IndexHelperClient : public ImageEmbedding, public OcrClient {};

}  // namespace quillark
