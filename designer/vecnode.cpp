/*
 * Implements a constant of one to four components whose width follows from the node kind. Caption,
 * port, property and the JSON member "val" choose their form by that width, while the value itself
 * is held as a Vec4. emit turns it into one Constant instruction.
 */
#include "designer/vecnode.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/materialbytecodebuilder.h"

#include <cstdio>

namespace Designer {

VecNode::VecNode(NodeKind kindId) : kindId(kindId) { setFlags(Compact); }

std::string VecNode::title() const {
  // Large enough for the longest finite case: a float under %.6g takes up to 12 characters, as in
  // -1.23457e-38, so four of them with brackets, separators and the terminator need 57.
  char caption[64] = {};
  switch(components()) {
  case 1:
    std::snprintf(caption, sizeof(caption), "%.6g", double(value.x));
    break;
  case 2:
    std::snprintf(caption, sizeof(caption), "(%.6g, %.6g)", double(value.x), double(value.y));
    break;
  case 3:
    std::snprintf(caption, sizeof(caption), "(%.6g, %.6g, %.6g)", double(value.x), double(value.y), double(value.z));
    break;
  default:
    std::snprintf(caption, sizeof(caption), "(%.6g, %.6g, %.6g, %.6g)", double(value.x), double(value.y),
                  double(value.z), double(value.w));
    break;
  }
  return caption;
}

PortSpan VecNode::properties() const {
  // Static because the returned span only refers to the table; outputs() hands out the same span.
  static const PortDesc p1[] = {{&Types::vec1, "value"}};
  static const PortDesc p2[] = {{&Types::vec2, "Value"}};
  static const PortDesc p3[] = {{&Types::vec3, "value"}};
  static const PortDesc p4[] = {{&Types::vec4, "value"}};
  switch(components()) {
  case 1:
    return p1;
  case 2:
    return p2;
  case 3:
    return p3;
  default:
    return p4;
  }
}

Variant VecNode::property(size_t) const {
  switch(components()) {
  case 1:
    return Variant(value.x);
  case 2:
    return Variant(Vec2{value.x, value.y});
  case 3:
    return Variant(Vec3{value.x, value.y, value.z});
  default:
    return Variant(value);
  }
}

// The type held by the variant, not the node's width, decides what is stored, and components it
// lacks become 0: a Vec2 of (3, 4) gives (3, 4, 0, 0). A variant holding none of these types
// leaves the value unchanged.
void VecNode::setProperty(size_t, const Variant& v) {
  if(const float* f = v.getFloat())
    value = Vec4{*f, 0, 0, 0};
  else if(const Vec2* v2 = v.getVec2())
    value = Vec4{v2->x, v2->y, 0, 0};
  else if(const Vec3* v3 = v.getVec3())
    value = Vec4{v3->x, v3->y, v3->z, 0};
  else if(const Vec4* v4 = v.getVec4())
    value = *v4;
}

void VecNode::save(JsonWriter& writer) const {
  Node::save(writer);
  switch(components()) {
  case 1:
    writer.writeFloat("val", value.x);
    break;
  case 2:
    writer.writeVec2("val", value.x, value.y);
    break;
  case 3:
    writer.writeVec3("val", value.x, value.y, value.z);
    break;
  default:
    writer.writeVec4("val", value.x, value.y, value.z, value.w);
    break;
  }
}

void VecNode::load(const JsonNode& node) {
  Node::load(node);
  // The width asked for comes from the node kind, as it does in save, and not from the file.
  const auto v = node["val"].toVec(size_t(components()));
  value        = Vec4{v[0], v[1], v[2], v[3]};
}

ValueId VecNode::emit(Builder& b, CompiledNode&) const {
  // Not shared through the builder's constant cache: every emission gets its own register.
  const ValueId id  = b.newRegister(ValueClass::Vector);
  auto&         ins = b.append(Opcode::Constant);
  ins.noThumbnail   = 1;
  // A scalar is spread over all four components, so 2 becomes (2, 2, 2, 2). Wider values go out as
  // stored: (3, 4) in a Vec2 node is emitted as (3, 4, 0, 0).
  ins.imm4          = components() == 1 ? Vec4{value.x, value.x, value.x, value.x} : value;
  ins.operands[0]   = id;
  ins.source        = this;
  return id;
}

}
