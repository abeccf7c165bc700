#pragma once

#include "platform/core/iodevice.h"

#include <rapidjson/fwd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

// Read access to a parsed JSON document that never throws. A missing member, a value of
// another type or a text that does not parse all give the null node, and every conversion
// of the null node (or of a mistyped one) returns a fixed default, so readers walk a
// document without checks.
//
// The node made by a parsing constructor owns the text and the parsed document; every
// node taken from it (a member, an element, a copy) is a view that stays valid only while
// that owning node lives. String views point into the owned text, which is parsed in place.
class JsonNode {
  public:
    // The null node.
    JsonNode();
    // Reads the whole device and parses it. A device that delivers fewer bytes than its size
    // throws std::system_error (Tempest::SystemErrc::TryAgain): the file is being written.
    explicit JsonNode(Tempest::IDevice& in);
    // Copies the text and parses it.
    explicit JsonNode(std::string_view text);

    // A copy is a view of the same value; it never owns the document. Assigning a view of
    // its own document to an owning node keeps the ownership and moves the view.
    JsonNode(const JsonNode& other);
    JsonNode& operator=(const JsonNode& other) noexcept;
    // A move hands ownership over (the source becomes the null node); moving a view copies it.
    JsonNode(JsonNode&& other) noexcept;
    JsonNode& operator=(JsonNode&& other) noexcept;
    ~JsonNode();

    // The first member with this key, when this node is an object.
    JsonNode operator[](const char* key) const;
    // The same with a key given by text and length, of which at most the first 127
    // characters are compared.
    JsonNode operator[](std::string_view key) const;
    // Element index of an array; the null node for other values and past the end.
    JsonNode at(size_t index) const;

    bool isNull() const { return value == nullptr; }
    // Why the text given to a parsing constructor did not parse; null when it did (or for a
    // node that parsed nothing).
    const char* parseError() const { return failure; }
    bool        isObject() const;
    bool        isArray() const;
    bool        isBool() const;
    bool        isNumber() const;
    // A number written without fraction or exponent that fits the type.
    bool isInt() const;
    bool isUint() const;
    bool isString() const;

    // Elements of an array; 0 for everything else, objects included.
    size_t size() const;

    bool     toBool() const;
    int32_t  toInt() const;
    uint32_t toUint() const;
    // Any number, narrowed to float.
    float toFloat() const;
    // The string up to its first NUL; empty for other values.
    std::string_view toString() const;
    // A string value as a UTF-8 path.
    std::filesystem::path toPath() const;

    // n components into a four-float vector: a number gives (value, 0, 0, 0); an array its
    // first n elements, each non-number and each missing element 0. Components past n are 0.
    std::array<float, 4> toVec2() const { return toVec(2); }
    std::array<float, 4> toVec3() const { return toVec(3); }
    std::array<float, 4> toVec4() const { return toVec(4); }
    std::array<float, 4> toVec(size_t n) const;

    // An array's numbers, each non-number 0; an empty list for other values.
    void toFloatList(std::vector<float>& out) const;

    // Keys longer than this are cut before the lookup by text and length.
    static constexpr size_t MaxKeyLength = 127;

  private:
    JsonNode(const rapidjson::Document* document, const rapidjson::Value* value);

    void parse();
    void release() noexcept;

    // Set only in the node that owns the document; views share `document` alone.
    std::unique_ptr<char[]>              text;
    std::unique_ptr<rapidjson::Document> owned;
    const rapidjson::Document*           document = nullptr;
    const rapidjson::Value*              value    = nullptr;
    const char*                          failure  = nullptr; // a static text
};
