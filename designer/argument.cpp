/*
 * Converts an Argument to and from JSON, and flattens a value to four floats. Saving picks the
 * form of the default from what the variant holds, while loading picks it from the type's
 * dimension, so the type has to be read first. Enumerations store their item list instead of a
 * default and a range, and leave both methods early.
 */
#include "designer/argument.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/projectitem.h"
#include "designer/itemjson.h"
#include "platform/core/log.h"

#include <array>

namespace Designer {

namespace {

Vec4 toVec4(const std::array<float, 4>& v) { return Vec4{v[0], v[1], v[2], v[3]}; }

// Compares all four components whatever the type uses: a scalar with max (1, 0, 0, 0) does not
// count as default, so its range is written.
bool isDefaultRange(const Argument& a) { return a.min == Vec4{0, 0, 0, 0} && a.max == Vec4{1, 1, 1, 1}; }

// Writes `v` in the form of a default value with `n` components.
void writeInForm(JsonWriter& w, const char* key, size_t n, const Vec4& v) {
  // The caller passes 1 to 4, so the default case stands for four components.
  switch(n) {
  case 1:
    w.writeFloat(key, v.x);
    break;
  case 2:
    w.writeVec2(key, v.x, v.y);
    break;
  case 3:
    w.writeVec3(key, v.x, v.y, v.z);
    break;
  default:
    w.writeVec4(key, v.x, v.y, v.z, v.w);
    break;
  }
}

}

Vec4 argumentVec4(const Variant& v) {
  // The conversion to float is exact up to 2^24 in magnitude; larger integers may be rounded.
  if(const int32_t* i = v.getInt())
    return Vec4{float(*i), 0, 0, 0};
  if(const float* f = v.getFloat())
    return Vec4{*f, 0, 0, 0};
  if(const Vec2* v2 = v.getVec2())
    return Vec4{v2->x, v2->y, 0, 0};
  if(const Vec3* v3 = v.getVec3())
    return Vec4{v3->x, v3->y, v3->z, 0};
  if(const Vec4* v4 = v.getVec4())
    return *v4;
  return Vec4{};
}

void Argument::save(JsonWriter& w) const {
  Type::toJson(type, w);
  w.writeString("name", name);
  w.writeUInt("uniqId", uniqId);

  if(type == &Types::enumeration) {
    JsonWriter list = w.array("enum");
    for(const std::string& item : enumItems)
      list.writeString("", item);
    return;
  }

  // Stays 0 when the variant holds none of the numeric kinds below, which also suppresses the
  // range.
  size_t components = 0;
  if(const ProjectItem* item = defaultValue.getItem()) {
    writeItem(w, "default", *item);
    return;
  } else if(const int32_t* i = defaultValue.getInt()) {
    w.writeInt("default", *i);
    components = 1;
  } else if(const float* f = defaultValue.getFloat()) {
    w.writeFloat("default", *f);
    components = 1;
  } else if(const Vec2* v2 = defaultValue.getVec2()) {
    w.writeVec2("default", v2->x, v2->y);
    components = 2;
  } else if(const Vec3* v3 = defaultValue.getVec3()) {
    w.writeVec3("default", v3->x, v3->y, v3->z);
    components = 3;
  } else if(const Vec4* v4 = defaultValue.getVec4()) {
    w.writeVec4("default", v4->x, v4->y, v4->z, v4->w);
    components = 4;
  }

  const bool hasComponents = type != nullptr && type->components() > 0;
  // The width of min and max follows the default's value, not the type: an integer default gives
  // one number each, a Vec2 default gives two.
  if(components > 0 && hasComponents && !isDefaultRange(*this)) {
    writeInForm(w, "min", components, min);
    writeInForm(w, "max", components, max);
  }
}

void Argument::load(const JsonNode& node) {
  type = Type::fromJson(node);
  // The fallback keeps type non-null for the dereference in the switch below, and makes the
  // default load as an item.
  if(type == nullptr) {
    Tempest::Log::d("invalid argument type detected");
    type = &Types::texture;
  }
  name   = std::string(node["name"].toString());
  uniqId = node["uniqId"].toUint();

  if(type == &Types::enumeration) {
    const JsonNode list = node["enum"];
    // Loading into an argument that already has items replaces them instead of appending.
    enumItems.clear();
    for(size_t i = 0; i < list.size(); ++i)
      enumItems.emplace_back(list.at(i).toString());
    return;
  }

  const JsonNode def = node["default"];
  switch(type->dimension) {
  case TypeDimension::Texture:
    defaultValue = Variant(readItem(def));
    break;
  case TypeDimension::Vec1:
    // An integer default written by save comes back as a float here.
    defaultValue = Variant(def.toFloat());
    break;
  case TypeDimension::Vec2: {
    const auto v = def.toVec2();
    defaultValue = Variant(Vec2{v[0], v[1]});
    break;
  }
  case TypeDimension::Vec3: {
    const auto v = def.toVec3();
    defaultValue = Variant(Vec3{v[0], v[1], v[2]});
    break;
  }
  case TypeDimension::Vec4:
    defaultValue = Variant(toVec4(def.toVec4()));
    break;
  // Other dimensions leave defaultValue as it was before the call.
  default:
    break;
  }

  min               = toVec4(node["min"].toVec4());
  const JsonNode mx = node["max"];
  // A one-component max is saved as a plain number, so a number counts as present just like an
  // array. Otherwise max becomes all ones, matching the default range that save leaves out.
  max               = (mx.isArray() || mx.isNumber()) ? toVec4(mx.toVec4()) : Vec4{1, 1, 1, 1};
}

}
