/*
 * Stores a node graph item with the argument values set on it, works out the value an argument has
 * now, and reads and writes both. The shared part comes first in the stream, followed by the
 * fields of the material or mask effect, so constructors and save functions must keep the same
 * order.
 */
#include "paint/nodeeffect.h"

#include "designer/materialbytecode.h"
#include "designer/type.h"
#include "paint/streamfields.h"

namespace Paint {

std::string NodeEffect::name() const {
  std::string n = material.displayName();
  return n.empty() ? std::string("Nodes") : n;
}

const Variant& NodeEffect::ofKind(const Variant& stored, const Designer::Type* type, Variant& scratch) {
  uint8_t b = 0;
  if(type == nullptr || type->scalarKind != Designer::ScalarKind::Boolean || !stored.tryGetStreamByte(b))
    return stored;
  scratch = Variant(b != 0);
  return scratch;
}

Variant NodeEffect::argument(uint32_t id) const {
  const auto at = arguments.find(id);
  // A stored byte may stand for a bool: only the graph's argument can tell.
  if(at != arguments.end() && at->second.operations() != &Variant::StreamByteOps)
    return at->second;
  // A stored byte stays as it is when the bytecode is not available or does not list the id.
  Variant value = at != arguments.end() ? at->second : Variant();
  material.visit<Designer::MaterialBytecode>([&](const Designer::MaterialBytecode& code) {
    for(const auto& arg : code.arguments) {
      if(arg.uniqId == id) {
        Variant scratch;
        // ofKind may return a reference to scratch, so the value is copied out before scratch
        // goes.
        value = at != arguments.end() ? ofKind(at->second, arg.type, scratch) : arg.defaultValue;
        return;
      }
    }
  });
  return value;
}

}

namespace Paint {

NodeEffect::NodeEffect(Serialize::Reader& in) {
  in.readItem(material);
  // Version 1 has no argument list; reading on would consume the bytes that follow.
  if(in.version < 2)
    return;
  const uint32_t count = Stream::readCount(in, 5);
  for(uint32_t i = 0; i < count; ++i) {
    const uint32_t id = in.readU32();
    // A repeated id reads into the entry it already has, so the map can end up smaller than count.
    in.readVariant(arguments[id]);
  }
}

void NodeEffect::saveNodePart(Serialize::Writer& out) const {
  out.writeItem(material);
  out.writeU32(uint32_t(arguments.size()));
  for(const auto& [id, value] : arguments) {
    out.writeU32(id);
    out.writeVariant(value);
  }
}

NodeMaterialEffect::NodeMaterialEffect(Serialize::Reader& in) : NodeEffect(in) {
  if(in.version >= 6)
    transform.load(in);
}

void NodeMaterialEffect::save(Serialize::Writer& out, Tempest::Device*) const {
  saveNodePart(out);
  transform.save(out);
}

NodeMaskEffect::NodeMaskEffect(Serialize::Reader& in) : NodeEffect(in) {
  // Older files keep the defaults, Normal at full opacity.
  if(in.version >= 8) {
    blend   = LayerBlend(in.readU8());
    opacity = in.readF32();
  }
}

void NodeMaskEffect::save(Serialize::Writer& out, Tempest::Device*) const {
  saveNodePart(out);
  out.writeU8(uint8_t(blend));
  out.writeF32(opacity);
}

}
