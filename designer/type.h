#pragma once

#include <cstdint>
#include <string_view>

class JsonNode;
class JsonWriter;

namespace Designer {

// How many values a type carries. Compiled programs keep these numbers in their argument
// tables and the evaluator binds arguments by them, so they never change.
enum class TypeDimension : uint8_t {
  Generic = 1, // whatever is connected
  Texture = 2,
  Vec1    = 3,
  Vec2    = 4,
  Vec3    = 5,
  Vec4    = 6,
};

// What the components of a type hold.
enum class ScalarKind : uint8_t {
  Real        = 0,
  Stepped     = 1, // real, edited in whole-number steps
  Integer     = 2,
  Boolean     = 3,
  Enumeration = 5,
};

// The type of a port, property or graph argument. Types are never created at run time
// beyond the singletons below and a few objects private to single port tables; code
// compares them by address.
class Type {
  public:
    constexpr Type(TypeDimension dimension, ScalarKind scalarKind, const char* jsonName = nullptr)
      : dimension(dimension), scalarKind(scalarKind), name(jsonName) {}
    Type(const Type&)            = delete;
    Type& operator=(const Type&) = delete;
    virtual ~Type()              = default;

    const TypeDimension dimension;
    const ScalarKind    scalarKind;

    // The name used in JSON documents, or null for types that never appear there.
    const char* jsonName() const { return name; }
    // Component count of a vector type (1..4), 0 for generic and texture.
    uint8_t components() const {
      return dimension >= TypeDimension::Vec1 && dimension <= TypeDimension::Vec4 ? uint8_t(uint8_t(dimension) - 2) : 0;
    }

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
