#include <gtest/gtest.h>

#include "platform/Sha256.h"

namespace quillark {
namespace {

TEST(Sha256, KnownVectorsAndIncrementalFeeding) {
    EXPECT_EQ(Sha256::hexDigestOf(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hexDigestOf("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 pieces;
    pieces.update("a");
    pieces.update("");
    pieces.update("bc");
    EXPECT_EQ(pieces.hexDigest(), Sha256::hexDigestOf("abc"));
}

}  // namespace
}  // namespace quillark
