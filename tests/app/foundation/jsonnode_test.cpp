/*
 * Exercises JsonNode, which parses JSON text and hands out nodes that are views into the parsed
 * document. Bad text is logged and gives a null node, and failed lookups or conversions give null
 * nodes and default values instead of exceptions; a device that delivers too few bytes does throw.
 * The lifetime tests rely on one rule: the node built from the text owns the document, moving it
 * passes the ownership on, and nodes copied or looked up from it are valid only while that
 * document lives.
 */
#include "app/foundation/jsonnode.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Collects log lines for the lifetime of the fixture.
class LogCapture {
  public:
    // The callback holds this, so the object must stay where it was built. Debug lines get "[D] "
    // and all other modes "[?] ", which lets a comparison of the text check the log level too.
    LogCapture() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode mode, const char* text) {
        lines.push_back(std::string(mode == Tempest::Log::Debug ? "[D] " : "[?] ") + text);
      });
    }
    // Without this, a later log line would be pushed into a destroyed vector. It clears the
    // callback instead of restoring an earlier one, so two captures must not overlap.
    ~LogCapture() { Tempest::Log::setOutputCallback(nullptr); }

    std::vector<std::string> lines;
};

struct ParseErrorCase {
    const char* text;
    const char* message;
};

class JsonNodeParseErrors : public ::testing::TestWithParam<ParseErrorCase> {};

}

TEST_P(JsonNodeParseErrors, LogsTheMessageAndGivesTheNullNode) {
  // Must come before the node, because parsing and logging happen in the node's constructor.
  LogCapture     log;
  const JsonNode root(GetParam().text);
  EXPECT_TRUE(root.isNull());
  EXPECT_FALSE(root.isObject());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], std::string("[D] node-json parse error: \"") + GetParam().message + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, JsonNodeParseErrors,
    ::testing::Values(ParseErrorCase{"", "The document is empty."}, ParseErrorCase{"  \n", "The document is empty."},
                      ParseErrorCase{"{} x", "The document root must not be followed by other values."},
                      ParseErrorCase{"tru", "Invalid value."}, ParseErrorCase{"[1,]", "Invalid value."},
                      ParseErrorCase{"{1:2}", "Missing a name for object member."},
                      ParseErrorCase{"{\"a\" 1}", "Missing a colon after a name of object member."},
                      ParseErrorCase{"{\"a\":1 \"b\":2}", "Missing a comma or '}' after an object member."},
                      ParseErrorCase{"[1 2]", "Missing a comma or ']' after an array element."},
                      ParseErrorCase{"\"\\u12G4\"", "Incorrect hex digit after \\u escape in string."},
                      ParseErrorCase{"\"\\uD800\\u0041\"", "The surrogate pair in string is invalid."},
                      ParseErrorCase{"\"\\x\"", "Invalid escape character in string."},
                      ParseErrorCase{"\"abc", "Missing a closing quotation mark in string."},
                      ParseErrorCase{"1e400", "Number too big to be stored in double."},
                      ParseErrorCase{"1.", "Miss fraction part in number."},
                      ParseErrorCase{"1e", "Miss exponent in number."}));

TEST(JsonNode, NullNodeGivesEveryDefault) {
  LogCapture     log;
  const JsonNode node("");
  EXPECT_TRUE(node.isNull());
  EXPECT_FALSE(node.isArray() || node.isBool() || node.isNumber() || node.isInt() || node.isUint() || node.isString());
  EXPECT_EQ(node.size(), 0u);
  EXPECT_FALSE(node.toBool());
  EXPECT_EQ(node.toInt(), 0);
  EXPECT_EQ(node.toUint(), 0u);
  EXPECT_EQ(node.toFloat(), 0.f);
  EXPECT_EQ(node.toString(), "");
  EXPECT_TRUE(node.toPath().empty());
  EXPECT_EQ(node.toVec4(), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(node["a"].isNull());
  EXPECT_TRUE(node.at(0).isNull());
  // Filled beforehand so that the check below shows the list is cleared and not just left alone.
  std::vector<float> list = {1, 2};
  node.toFloatList(list);
  EXPECT_TRUE(list.empty());
}

namespace {

struct ConversionCase {
    const char* value;
    bool        isInt, isUint, isNumber;
    int32_t     toInt;
    uint32_t    toUint;
    float       toFloat;
    bool        toBool;
};

class JsonNodeConversions : public ::testing::TestWithParam<ConversionCase> {};

}

TEST_P(JsonNodeConversions, FollowTheTable) {
  const auto&    c = GetParam();
  const JsonNode root(std::string("{\"v\":") + c.value + "}");
  const JsonNode v = root["v"];
  // Holds for the "null" row as well: a member whose value is JSON null is a node that exists,
  // unlike the null node of a failed lookup.
  ASSERT_FALSE(v.isNull()) << c.value;
  EXPECT_EQ(v.isInt(), c.isInt) << c.value;
  EXPECT_EQ(v.isUint(), c.isUint) << c.value;
  EXPECT_EQ(v.isNumber(), c.isNumber) << c.value;
  EXPECT_EQ(v.toInt(), c.toInt) << c.value;
  EXPECT_EQ(v.toUint(), c.toUint) << c.value;
  EXPECT_EQ(v.toFloat(), c.toFloat) << c.value;
  EXPECT_EQ(v.toBool(), c.toBool) << c.value;
}

// The spelling decides what is an integer: 3.0 and 3e0 are numbers, yet toInt gives 0 for them,
// not 3. Values out of range also give 0 instead of wrapping: 3000000000 is above 2147483647 but
// fits uint32_t, while 5000000000 is above 4294967295 too and is readable only as a float. Nothing
// converts between types, so "7" is not 7 and 3 is not true.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonNodeConversions,
    ::testing::Values(
        // value         isInt  isUint isNum  toInt  toUint       toFloat        toBool
        ConversionCase{"3", true, true, true, 3, 3u, 3.f, false},
        ConversionCase{"3.0", false, false, true, 0, 0u, 3.f, false},
        ConversionCase{"3e0", false, false, true, 0, 0u, 3.f, false},
        ConversionCase{"-1", true, false, true, -1, 0u, -1.f, false},
        ConversionCase{"3000000000", false, true, true, 0, 3000000000u, 3e9f, false},
        ConversionCase{"2147483647", true, true, true, 2147483647, 2147483647u, 2147483647.f, false},
        ConversionCase{"-2147483648", true, false, true, -2147483647 - 1, 0u, -2147483648.f, false},
        ConversionCase{"5000000000", false, false, true, 0, 0u, 5e9f, false},
        ConversionCase{"0.1", false, false, true, 0, 0u, 0.1f, false},
        ConversionCase{"true", false, false, false, 0, 0u, 0.f, true},
        ConversionCase{"false", false, false, false, 0, 0u, 0.f, false},
        ConversionCase{"\"7\"", false, false, false, 0, 0u, 0.f, false},
        ConversionCase{"null", false, false, false, 0, 0u, 0.f, false},
        ConversionCase{"[1]", false, false, false, 0, 0u, 0.f, false}));

TEST(JsonNode, LookupsNeverThrowAndReturnTheNullNode) {
  const JsonNode root(R"({"obj":{"a":1,"a":2},"arr":[10,"x",{"k":true}],"s":"t"})");
  ASSERT_TRUE(root.isObject());

  EXPECT_EQ(root["obj"]["a"].toInt(), 1) << "the first of two equal keys";
  EXPECT_TRUE(root["missing"].isNull());
  // Lookups on a null node give a null node again, so a chain needs no check at each step.
  EXPECT_TRUE(root["missing"]["deeper"].at(3).isNull());
  EXPECT_EQ(root.size(), 0u) << "objects have no size";

  const JsonNode arr = root["arr"];
  EXPECT_EQ(arr.size(), 3u);
  EXPECT_EQ(arr.at(0).toInt(), 10);
  EXPECT_EQ(arr.at(1).toString(), "x");
  EXPECT_TRUE(arr.at(2)["k"].toBool());
  EXPECT_TRUE(arr.at(3).isNull()) << "past the end";
  // The largest index there is; it would turn into -1 or wrap to 0 if the bounds check narrowed it
  // or added one.
  EXPECT_TRUE(arr.at(size_t(-1)).isNull());
  EXPECT_TRUE(arr["0"].isNull()) << "member lookup on an array";
  EXPECT_TRUE(root.at(0).isNull()) << "index on an object";
  EXPECT_TRUE(root["s"]["x"].isNull()) << "member lookup on a string";
}

TEST(JsonNode, KeyByTextAndLengthComparesAtMost127Characters) {
  const std::string key127(127, 'k');
  const std::string key200(200, 'k');
  const JsonNode    root("{\"" + key127 + "\":1,\"" + key200 + "\":2}");

  // The view is cut to 127 characters, which makes it equal to the first key, so the result is 1
  // although a member with the full 200 characters exists.
  EXPECT_EQ(root[std::string_view(key200)].toInt(), 1);
  EXPECT_EQ(root[key200.c_str()].toInt(), 2) << "a NUL-terminated key is compared whole";
  EXPECT_EQ(root[std::string_view("obj_extra", 3)].isNull(), true);
  const JsonNode other(R"({"obj":5})");
  // The view covers only "obj", with no NUL after it. Finding 5 shows that the lookup respects the
  // length and does not read on into "_extra".
  EXPECT_EQ(other[std::string_view("obj_extra", 3)].toInt(), 5);
}

TEST(JsonNode, VectorsAndFloatLists) {
  const JsonNode root(R"({"n":2,"two":[1,2],"mixed":[1,"x",3,4,5],"s":"str","list":[1,0.5,"x",null,-2]})");

  EXPECT_EQ(root["n"].toVec3(), (std::array<float, 4>{2, 0, 0, 0}));
  EXPECT_EQ(root["two"].toVec3(), (std::array<float, 4>{1, 2, 0, 0}));
  // An element that is no number keeps its place as 0, so 3 stays third. Elements past the
  // requested size are dropped, here 4 and 5, and the fourth component stays 0.
  EXPECT_EQ(root["mixed"].toVec3(), (std::array<float, 4>{1, 0, 3, 0}));
  EXPECT_EQ(root["mixed"].toVec2(), (std::array<float, 4>{1, 0, 0, 0}));
  EXPECT_EQ(root["mixed"].toVec4(), (std::array<float, 4>{1, 0, 3, 4}));
  EXPECT_EQ(root["s"].toVec4(), (std::array<float, 4>{0, 0, 0, 0}));

  // Longer than the five results, so old entries left at the end would show up as 9.
  std::vector<float> list = {9, 9, 9, 9, 9, 9, 9, 9};
  root["list"].toFloatList(list);
  EXPECT_EQ(list, (std::vector<float>{1, 0.5f, 0, 0, -2}));
  root["s"].toFloatList(list);
  EXPECT_TRUE(list.empty());
}

TEST(JsonNode, StringViewsStayValidWhileTheOwnerLives) {
  std::string_view view;
  std::string_view escaped;
  // Declared outside the block so that it outlives both the source text and the first owner.
  JsonNode         moved;
  {
    std::string source = R"({"name":"stone \"wall\"","nul":"ab\u0000cd","path":"dir/h\u00e9.png"})";
    JsonNode    root(source);
    source.assign(source.size(), '#'); // the node holds its own copy of the text
    view    = root["name"].toString();
    escaped = root["nul"].toString();
    EXPECT_EQ(root["path"].toPath(), std::filesystem::path("dir/h\xC3\xA9.png"));
    moved = std::move(root);
    EXPECT_TRUE(root.isNull());
  }
  // Still owned by the moved-to node: the views point into its text.
  EXPECT_EQ(view, "stone \"wall\"");
  EXPECT_EQ(escaped, "ab") << "up to the first NUL";
  // Equal addresses, not just equal text: the move kept the document in place instead of copying
  // it.
  EXPECT_EQ(moved["name"].toString().data(), view.data());
}

TEST(JsonNode, CopiesAreViewsAndAssigningAViewKeepsOwnership) {
  JsonNode root(R"({"a":{"b":[1,2,3]}})");
  JsonNode copy = root;
  EXPECT_EQ(copy["a"]["b"].size(), 3u);

  // The right side is a view into the document that the left side owns. Releasing that document
  // before taking over the view would leave root and copy dangling.
  root = root["a"]; // the owner now stands for "a" and still owns the document
  EXPECT_EQ(root["b"].at(2).toInt(), 3);
  EXPECT_EQ(copy["a"]["b"].at(0).toInt(), 1);

  JsonNode other(R"([7])");
  // copy still refers to the first document, so it must not be read after this line.
  root = other.at(0); // a view of another document: ours is released
  EXPECT_EQ(root.toInt(), 7);
}

namespace {

// A device that promises more bytes than it delivers, like a file still being written.
class ShortDevice : public Tempest::IDevice {
  public:
    // Gives at most four bytes per call, while size() and remaining() keep promising ten. The
    // reader has to notice the difference from the returned count.
    size_t read(void* dest, size_t count) override {
      const size_t n = count < 4 ? count : 4;
      std::memcpy(dest, "{\"a\"", n);
      return n;
    }
    size_t size() const override { return 10; }
    size_t remaining() const override { return 10; }
    size_t skip(size_t) override { return 0; }
    size_t unget(size_t) override { return 0; }
};

}

TEST(JsonNode, ReadsAWholeDevice) {
  const std::string  text = R"({"k":[1,2]})";
  Tempest::MemReader in(text);
  const JsonNode     root(in);
  EXPECT_EQ(root["k"].size(), 2u);

  ShortDevice short_;
  try {
    JsonNode n(short_);
    // FAIL records the failure and returns from the test, so the handler below sees only what the
    // constructor throws.
    FAIL() << "a short read must throw";
  } catch(const std::system_error& e) {
    EXPECT_EQ(e.code(), std::error_code(Tempest::SystemErrc::TryAgain));
  }
}

TEST(JsonNode, DeepNestingParsesWithoutExhaustingTheStack) {
  // Deep enough to break a parser that recurses once per level: at only 100 bytes a frame, 200000
  // levels would need 20 MB of stack.
  constexpr size_t depth = 200000;
  std::string      text  = std::string(depth, '[') + "42" + std::string(depth, ']');
  JsonNode         root(text);
  ASSERT_TRUE(root.isArray());
  // A copy, so that root keeps owning the document while node steps inwards one level at a time.
  JsonNode node = root;
  for(size_t i = 0; i < depth; ++i)
    node = node.at(0);
  EXPECT_EQ(node.toInt(), 42);

  std::string objects;
  for(size_t i = 0; i < depth; ++i)
    objects += "{\"o\":";
  objects += "1" + std::string(depth, '}');
  // The temporary is destroyed at the end of this statement, so releasing a deeply nested document
  // is exercised too, not only parsing it.
  EXPECT_TRUE(JsonNode(objects).isObject());

  // Installed only now, so it counts just the unclosed arrays below. The error at the innermost
  // level must be logged once, not again for each enclosing array.
  LogCapture log;
  EXPECT_TRUE(JsonNode(std::string(depth, '[')).isNull());
  EXPECT_EQ(log.lines.size(), 1u);
}
