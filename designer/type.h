#pragma once

#include <cstdint>
#include <string_view>

class JsonNode;
class JsonWriter;

namespace Designer {

// The type of a port, property or graph argument. Types are never created at run time
// beyond the singletons below and a few objects private to single port tables; code
// compares them by address. `dimension` is 1 generic, 2 texture, 3..6 for one to four
// components; `scalarKind` is 0 real, 1 real in whole-number steps, 2 integer, 3 boolean,
// 5 enumeration.
class Type {
  public:
    constexpr Type(uint8_t dimension, uint8_t scalarKind, const char* jsonName = nullptr)
      : dimension(dimension), scalarKind(scalarKind), name(jsonName) {}
    Type(const Type&)            = delete;
    Type& operator=(const Type&) = delete;
    virtual ~Type()              = default;

    const uint8_t dimension;
    const uint8_t scalarKind;

    // The name used in JSON documents, or null for types that never appear there.
    const char* jsonName() const { return name; }
    // Component count of a vector type (1..4), 0 for generic and texture.
    uint8_t components() const { return dimension >= 3 && dimension <= 6 ? uint8_t(dimension - 2) : 0; }

    // The singleton named by the string member "type" of a JSON object, or null.
    static const Type* fromJson(const JsonNode& node);
    static const Type* fromName(std::string_view name);
    // Writes the member "type"; throws "invalid type" for types without a JSON name.
    static void toJson(const Type* type, JsonWriter& writer);

  private:
    const char* name;
};

namespace Types {
extern const Type generic;
extern const Type texture;
extern const Type boolean;
extern const Type int1;
extern const Type ivec1;
extern const Type ivec2;
extern const Type ivec3;
extern const Type ivec4;
extern const Type vec1;
extern const Type vec2;
extern const Type vec3;
extern const Type vec4;
extern const Type enumeration;
extern const Type angle;
extern const Type color;
extern const Type colorId;
}

}
