#pragma once

#include "capture/OcrClient.h"
#include "semantic/ImageEmbedding.h"

namespace quillark {

// What the application asks of the index helper: image vectors for Smart
// search and the text in pictures for the OCR backfill. The application's
// client runs the helper as a child process; tests put a stand-in in its place.
class IndexHelperClient : public ImageEmbedding, public OcrClient {
  public:
    // The application is quitting: the request under way fails at once
    // rather than when the helper is done with it (a large picture takes
    // minutes), and every later one fails without starting the helper.
    virtual void shutDown() {}
};

}  // namespace quillark
