/*
 * Checks the line format that carries requests to the index helper and replies back from it.
 * Requests hold a string op and path; replies hold optional text, vector and error. Each test
 * either compares an encoded line with an exact expected string, or decodes a line and compares
 * the result. Input that the codec must refuse is expected to throw EmbedError. Round trips
 * through encodeResponse and decodeResponse show that floats come back bit for bit, sign of zero
 * included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "semantic/EmbedError.h"
#include "semantic/IndexHelperProtocol.h"

namespace quillark {
namespace {

TEST(IndexHelperProtocolTest, RequestsAreCompactWithEscapedSlashesAndUtf8) {
    EXPECT_EQ(encodeRequest({"ocr", "/home/me/Images/Été \"1\".png"}),
              R"({"op":"ocr","path":"\/home\/me\/Images\/Été \"1\".png"})");
    // A line feed inside a path never ends the line.
    const std::string withNewline = encodeRequest({"image", "/tmp/a\nb.png"});
    // The newline in the path must be written as an escape, so the encoded request stays one line
    // and the reader can split requests on newlines.
    EXPECT_EQ(withNewline.find('\n'), std::string::npos);
    EXPECT_EQ(decodeRequest(withNewline), (IndexHelperRequest{"image", "/tmp/a\nb.png"}));
    // A path whose bytes are not valid UTF-8 can't be written as a JSON string, so encoding throws
    // instead of passing the bytes through.
    EXPECT_THROW(encodeRequest({"ocr", std::string("/tmp/\xff.png")}), EmbedError);
}

TEST(IndexHelperProtocolTest, RequestDecodingIsStrictAboutItsTwoKeys) {
    // Decoding accepts whitespace around tokens, keys in any order and extra keys of any type, and
    // keeps only op and path.
    EXPECT_EQ(decodeRequest(R"( { "path" : "\/a\/b", "extra": [1], "op":"ocr" } )"),
              (IndexHelperRequest{"ocr", "/a/b"}));
    // Each entry breaks one rule: empty or non-JSON text, a top-level value that is no object, a
    // missing key, a non-string op or path, text after the object, or an object never closed.
    for (const char* bad : {"", "not json", "[]", "\"ocr\"", R"({"op":"ocr"})", R"({"path":"/a"})",
                            R"({"op":1,"path":"/a"})", R"({"op":"ocr","path":null})",
                            R"({"op":"ocr","path":"/a"} trailing)", R"({"op":"ocr","path":"/a")"}) {
        EXPECT_THROW(decodeRequest(bad), EmbedError) << bad;
    }
}

TEST(IndexHelperProtocolTest, FloatsRoundTripExactly) {
    // 0.1 and 1/3 have no short exact decimal form, max and denorm_min are the range ends, and
    // -0.0 differs from 0.0 only in its sign bit.
    std::vector<float> values = {0.1f,
                                 1.0f / 3.0f,
                                 -2.5e-8f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -0.0f,
                                 0.0f};
    IndexHelperResponse response;
    response.vector = values;
    const std::string line = encodeResponse(response);
    const IndexHelperResponse decoded = decodeResponse(line);
    ASSERT_TRUE(decoded.vector.has_value());
    ASSERT_EQ(decoded.vector->size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The sign is checked on its own because -0.0f == 0.0f, so the equality below would not
        // notice a lost sign.
        EXPECT_EQ(std::signbit((*decoded.vector)[i]), std::signbit(values[i]));
        EXPECT_EQ((*decoded.vector)[i], values[i]) << line;
    }
    // Only the vector was set, so decoding must not produce the other two fields.
    EXPECT_FALSE(decoded.text.has_value());
    EXPECT_FALSE(decoded.error.has_value());
}

TEST(IndexHelperProtocolTest, AbsentValuesAreLeftOut) {
    IndexHelperResponse text;
    text.text = "line one\nline two";
    // The newline inside the text is escaped, and the unset vector and error keys are left out
    // rather than written as null.
    EXPECT_EQ(encodeResponse(text), R"({"text":"line one\nline two"})");
    IndexHelperResponse error;
    error.error = "Unknown request OCR";
    EXPECT_EQ(encodeResponse(error), R"({"error":"Unknown request OCR"})");
    EXPECT_EQ(decodeResponse("{}"), IndexHelperResponse{});
}

TEST(IndexHelperProtocolTest, NonFiniteNumbersCannotBeWrittenOrRead) {
    // JSON has no literal for NaN or the infinities, so encoding a vector that holds one throws.
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        IndexHelperResponse response;
        response.vector = std::vector<float>{0.5f, bad};
        EXPECT_THROW(encodeResponse(response), EmbedError);
    }
    // 1e39 is a finite double but no single-precision float.
    for (const char* bad :
         {R"({"vector":[NaN]})", R"({"vector":[1e999]})", R"({"vector":[-1e999]})",
          R"({"vector":[0.5,1e39]})", R"({"vector":[Infinity]})", R"({"vector":[3.4028236e38]})"}) {
        EXPECT_THROW(decodeResponse(bad), EmbedError) << bad;
    }
    // Just below the rounding edge it is still the largest float.
    EXPECT_EQ(decodeResponse(R"({"vector":[-3.40282356e38]})").vector,
              std::vector<float>{-std::numeric_limits<float>::max()});
}

TEST(IndexHelperProtocolTest, ReplyValuesOfTheWrongTypeAreRejected) {
    EXPECT_EQ(decodeResponse(R"({"text":"a","unknown":{"x":1}})").text, "a");
    // An integer literal is accepted as a vector element and becomes 1.0f.
    EXPECT_EQ(decodeResponse(R"({"vector":[1,2.5]})").vector, (std::vector<float>{1.0f, 2.5f}));
    for (const char* bad :
         {R"({"text":5})", R"({"vector":"1,2"})", R"({"vector":[1,"2"]})", R"({"vector":[[1]]})",
          R"({"error":false})", R"(["text"])", R"({"text":"cut)", "null"}) {
        EXPECT_THROW(decodeResponse(bad), EmbedError) << bad;
    }
}

}  // namespace
}  // namespace quillark
