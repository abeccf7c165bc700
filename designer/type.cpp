/*
 * Defines the shared type objects and translates between them and their JSON names. Reading
 * returns the address of one of these objects, so a type from a file compares equal to the one a
 * port table points to. The generic and boolean types have no name and can be neither written nor
 * read.
 */
#include "designer/type.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"

#include <stdexcept>

namespace Designer {

namespace Types {
const Type generic{TypeDimension::Generic, ScalarKind::Real};
const Type texture{TypeDimension::Texture, ScalarKind::Real, "texture"};
const Type boolean{TypeDimension::Vec1, ScalarKind::Boolean};
const Type int1{TypeDimension::Vec1, ScalarKind::Integer, "int1"};
const Type ivec1{TypeDimension::Vec1, ScalarKind::Integer, "ivec1"};
const Type ivec2{TypeDimension::Vec2, ScalarKind::Integer, "ivec2"};
const Type ivec3{TypeDimension::Vec3, ScalarKind::Integer, "ivec3"};
const Type ivec4{TypeDimension::Vec4, ScalarKind::Integer, "ivec4"};
const Type vec1{TypeDimension::Vec1, ScalarKind::Real, "vec1"};
const Type vec2{TypeDimension::Vec2, ScalarKind::Real, "vec2"};
const Type vec3{TypeDimension::Vec3, ScalarKind::Real, "vec3"};
const Type vec4{TypeDimension::Vec4, ScalarKind::Real, "vec4"};
const Type enumeration{TypeDimension::Vec1, ScalarKind::Enumeration, "enum"};
// Has the dimension and scalar kind of vec1; only its address and name tell it apart. color and
// colorId relate to vec3 in the same way.
const Type angle{TypeDimension::Vec1, ScalarKind::Real, "angle"};
const Type color{TypeDimension::Vec3, ScalarKind::Real, "color"};
const Type colorId{TypeDimension::Vec3, ScalarKind::Real, "colorId"};
}

const Type* Type::fromName(std::string_view name) {
  // A named type left out of this list could be written but not read back. Each entry needs a JSON
  // name, since the comparison below must not meet a null pointer.
  static const Type* const named[] = {
      &Types::texture, &Types::int1, &Types::ivec1, &Types::vec1,        &Types::vec2,  &Types::ivec2, &Types::vec3,
      &Types::ivec3,   &Types::vec4, &Types::ivec4, &Types::enumeration, &Types::angle, &Types::color, &Types::colorId,
  };
  if(name.empty())
    return nullptr;
  for(const Type* t : named)
    if(name == t->jsonName())
      return t;
  return nullptr;
}

const Type* Type::fromJson(const JsonNode& node) { return fromName(node["type"].toString()); }

void Type::toJson(const Type* type, JsonWriter& writer) {
  // Checked before anything is written, so a throw adds no "type" member.
  if(type == nullptr || type->jsonName() == nullptr)
    throw std::runtime_error("invalid type");
  writer.writeString("type", type->jsonName());
}

}
