/*
 * Compares the bytes a JsonWriter produces with literal expected text. A helper runs a callback on
 * a writer over a memory buffer and returns the finished document, so most checks come down to one
 * string comparison. The layout cases pair a callback with its expected document, and the separate
 * tests cover cut keys, long escaped strings and deep indentation. Scopes from array() and
 * object() close when their objects are destroyed, so the blocks and the order of locals inside
 * the callbacks decide where the closing brackets land.
 */
#include "app/foundation/jsonwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string write(const std::function<void(JsonWriter&)>& body) {
  std::vector<uint8_t> bytes;
  {
    // This block ends the writer before the bytes are copied. The closing brace of the document
    // comes from its destruction: no callback asks for it, yet even the empty one yields "{}".
    // Copying inside the block would miss it.
    Tempest::MemWriter out(bytes);
    JsonWriter         doc(out);
    body(doc);
  }
  return std::string(bytes.begin(), bytes.end());
}

// The name becomes part of the generated test's name, so it must be unique among the cases and
// hold only letters, digits and underscores.
struct LayoutCase {
    const char*                      name;
    std::function<void(JsonWriter&)> body;
    const char*                      expected;
};

class JsonWriterLayout : public ::testing::TestWithParam<LayoutCase> {};

}

// The expected side is a C string measured up to its terminator, so a zero byte in the output
// would make the lengths differ and fail the case.
TEST_P(JsonWriterLayout, WritesExactBytes) { EXPECT_EQ(write(GetParam().body), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonWriterLayout,
    ::testing::Values(
        LayoutCase{"Empty", [](JsonWriter&) {}, "{}"},
        LayoutCase{"TwoScalars",
                   [](JsonWriter& w) {
                     // One blank per level indents an item, and no space follows the colon of a
                     // scalar; the colon before a nested scope does get one.
                     w.writeInt("a", -7);
                     w.writeBool("b", true);
                   },
                   "{\n \"a\":-7,\n \"b\":true\n}"},
        LayoutCase{"EveryScalar",
                   [](JsonWriter& w) {
                     w.writeNull("n");
                     w.writeBool("f", false);
                     // The extreme values show that no digits pass through a narrower type: as a
                     // double, the 64-bit maximum would round up to a number ending in 616.
                     w.writeUInt("u", 4294967295u);
                     w.writeUInt64("u64", 18446744073709551615ull);
                     w.writeInt("min", std::numeric_limits<int32_t>::min());
                   },
                   "{\n \"n\":null,\n \"f\":false,\n \"u\":4294967295,\n \"u64\":18446744073709551615,\n"
                   " \"min\":-2147483648\n}"},
        LayoutCase{"NestedScopes",
                   [](JsonWriter& w) {
                     {
                       // The list must end with its block. Were it still open when "painter" is
                       // started on the parent, the two scopes would overlap.
                       auto list = w.array("recent");
                       list.writeString("", "a");
                       list.writeString("", "b");
                     }
                     {
                       auto obj = w.object("painter");
                       obj.writeString("mode", "3D");
                       // Declared after obj and therefore destroyed first, so its "{}" is complete
                       // before the brace of "painter" is written.
                       auto inner = obj.object("deep");
                     }
                     // The unnamed scope dies at the end of the statement, which closes the array
                     // at once as "[]".
                     w.array("empty");
                   },
                   "{\n \"recent\": [\n  \"a\",\n  \"b\"\n ],\n \"painter\": {\n  \"mode\":\"3D\",\n  \"deep\": {}\n"
                   " },\n \"empty\": []\n}"},
        LayoutCase{"ArrayIgnoresKeys",
                   [](JsonWriter& w) {
                     auto list = w.array("k");
                     // Elements of an array have no key in JSON, so the one passed here must not
                     // reach the output, for scalars, strings and nested objects alike. Inside the
                     // nested object keys count again.
                     list.writeInt("ignored", 1);
                     list.writeString("ignored", "s");
                     auto inner = list.object("ignored");
                     inner.writeInt("x", 2);
                   },
                   "{\n \"k\": [\n  1,\n  \"s\",\n  {\n   \"x\":2\n  }\n ]\n}"},
        LayoutCase{
            "Floats",
            [](JsonWriter& w) {
              w.writeFloat("half", 0.5f);
              w.writeFloat("one", 1.0f);
              // The expected texts carry up to nine significant digits, enough to read a float
              // back exactly. So 0.1f shows as 0.100000001, while 0.5f and 1.0f show no trailing
              // zeros.
              w.writeFloat("tenth", 0.1f);
              w.writeFloat("big", 1e10f);
              w.writeFloat("tiny", -1.5e-7f);
            },
            "{\n \"half\":0.5,\n \"one\":1,\n \"tenth\":0.100000001,\n \"big\":1e+10,\n \"tiny\":-1.50000005e-07\n}"},
        LayoutCase{"Vectors",
                   [](JsonWriter& w) {
                     // Vectors stay on one line with a comma and a blank between components,
                     // unlike the float list of the next case, which puts each element on its own
                     // line.
                     w.writeVec2("v2", 1, 0.5f);
                     w.writeVec3("v3", 1, 2, 3);
                     w.writeVec4("v4", 0, -1, 0.25f, 4);
                   },
                   "{\n \"v2\":[1, 0.5],\n \"v3\":[1, 2, 3],\n \"v4\":[0, -1, 0.25, 4]\n}"},
        LayoutCase{"FloatList",
                   [](JsonWriter& w) {
                     const float values[] = {1, 5, 0.5f};
                     w.writeFloatList("root", values);
                     w.writeFloatList("none", {});
                   },
                   "{\n \"root\": [\n  1,\n  5,\n  0.5\n ],\n \"none\": []\n}"},
        // Non-finite values have no JSON spelling; writing them would make the file unreadable.
        LayoutCase{"NonFiniteBecomesFinite",
                   [](JsonWriter& w) {
                     // NaN becomes 0 and an infinity becomes the largest finite float with its
                     // sign kept. The same replacement applies to each component of a vector.
                     w.writeFloat("nan", std::numeric_limits<float>::quiet_NaN());
                     w.writeFloat("inf", std::numeric_limits<float>::infinity());
                     w.writeVec2("v", -std::numeric_limits<float>::infinity(), std::nanf(""));
                   },
                   "{\n \"nan\":0,\n \"inf\":3.40282347e+38,\n \"v\":[-3.40282347e+38, 0]\n}"},
        LayoutCase{"StringEscaping",
                   [](JsonWriter& w) {
                     w.writeString("path", "C:\\dir\\file.txt");
                     w.writeString("quote", "say \"hi\"");
                     w.writeString("ctrl", std::string_view("a\nb\t\x01\x1f", 6));
                     w.writeString("utf8", "h\xC3\xA9llo");
                     // The view spans all 8 bytes including the zero, yet the output ends before
                     // it: only "cut" is written.
                     w.writeString("nul", std::string_view("cut\0here", 8));
                   },
                   "{\n \"path\":\"C:\\\\dir\\\\file.txt\",\n \"quote\":\"say \\\"hi\\\"\",\n"
                   " \"ctrl\":\"a\\u000Ab\\u0009\\u0001\\u001F\",\n \"utf8\":\"h\xC3\xA9llo\",\n \"nul\":\"cut\"\n}"},
        LayoutCase{"KeyWithLength", [](JsonWriter& w) { auto obj = w.object("texture_set_extra", 11); },
                   "{\n \"texture_set\": {}\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWriter, CutsScalarItemsAndKeyPrefixesAt255Characters) {
  const std::string key(300, 'k');
  // Scalar: the quoted key, colon and value share one 255-byte line.
  const std::string scalar = write([&](JsonWriter& w) { w.writeInt(key.c_str(), 12345); });
  // The opening quote and 254 key characters fill the 255 bytes, so the closing quote, the colon
  // and 12345 no longer fit.
  EXPECT_EQ(scalar, "{\n \"" + std::string(254, 'k') + "\n}");

  // A key of 250 characters leaves room for part of the value only.
  const std::string key250(250, 'k');
  // Quote, 250 characters, quote and colon take 253 bytes, which leaves two for the digits "12".
  EXPECT_EQ(write([&](JsonWriter& w) { w.writeInt(key250.c_str(), 12345); }), "{\n \"" + key250 + "\":12\n}");

  // Strings: the prefix is cut, the value is written whole.
  const std::string value(1000, 'v');
  EXPECT_EQ(write([&](JsonWriter& w) { w.writeString(key.c_str(), value); }),
            "{\n \"" + std::string(254, 'k') + "\"" + value + "\"\n}");

  // Scopes: the prefix "\"key\": " is cut, the bracket follows.
  EXPECT_EQ(write([&](JsonWriter& w) { w.object(key.c_str()); }), "{\n \"" + std::string(254, 'k') + "{}\n}");
}

TEST(JsonWriter, LongEscapedStringIsWrittenWhole) {
  // Crosses the internal chunk size many times with two-byte and six-byte escapes mixed in.
  std::string value;
  std::string expected;
  for(int i = 0; i < 500; ++i) {
    // Each round adds 4 bytes of input and 10 of output: two plain letters, two for the backslash
    // and six for the control character. 500 rounds give 5000 characters.
    value += "ab\\\x02";
    expected += "ab\\\\\\u0002";
  }
  EXPECT_EQ(write([&](JsonWriter& w) { w.writeString("s", value); }), "{\n \"s\":\"" + expected + "\"\n}");
}

TEST(JsonWriter, DeepNestingIndentsBeyondOneBlankChunk) {
  // 70 levels exceed the 64 blanks written at a time.
  std::function<void(JsonWriter&, int)> nest = [&](JsonWriter& w, int level) {
    if(level == 70) {
      w.writeInt("x", 1);
      return;
    }
    // This local stays alive through the recursion, so the objects close from the innermost
    // outwards as the calls return.
    auto inner = w.object("o");
    nest(inner, level + 1);
  };
  const std::string text = write([&](JsonWriter& w) { nest(w, 0); });
  // The root and 70 nested objects put "x" at depth 71, hence 71 blanks before it and 70 before
  // the brace that closes its object.
  EXPECT_NE(text.find("\n" + std::string(71, ' ') + "\"x\":1\n" + std::string(70, ' ') + "}"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), "\n }\n}");
}
