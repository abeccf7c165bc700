#include "designer/type.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"

#include <stdexcept>

namespace Designer {

namespace Types {
const Type generic{1, 0};
const Type texture{2, 0, "texture"};
const Type boolean{3, 3};
const Type int1{3, 2, "int1"};
const Type ivec1{3, 2, "ivec1"};
const Type ivec2{4, 2, "ivec2"};
const Type ivec3{5, 2, "ivec3"};
const Type ivec4{6, 2, "ivec4"};
const Type vec1{3, 0, "vec1"};
const Type vec2{4, 0, "vec2"};
const Type vec3{5, 0, "vec3"};
const Type vec4{6, 0, "vec4"};
const Type enumeration{3, 5, "enum"};
const Type angle{3, 0, "angle"};
const Type color{5, 0, "color"};
const Type colorId{5, 0, "colorId"};
}

const Type* Type::fromName(std::string_view name) {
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
  if(type == nullptr || type->jsonName() == nullptr)
    throw std::runtime_error("invalid type");
  writer.writeString("type", type->jsonName());
}

}
