/*
 * Emits a single MeshMap instruction whose immediate selects the map, and stores an extra integer
 * for the normals kind.
 */
#include "designer/meshmapnode.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

// The caption pointer is kept, not copied, so it must outlive the node, as a string literal does.
MeshMapNode::MeshMapNode(NodeKind kindId, uint8_t mapKind, const char* caption)
  : kindId(kindId), map(mapKind), caption(caption) {
  // Overwrites the default flags and so switches the preview off, which the emission below relies
  // on.
  setFlags(Compact);
}

PortSpan MeshMapNode::outputs() const { return FilterKit::textureOutput(); }

ValueId MeshMapNode::emit(Builder& b, CompiledNode&) const {
  // The node has no preview, so its result never goes into the preview atlas.
  const ValueId result = b.newRegister(ValueClass::Texture);
  auto&         ins    = b.append(Opcode::MeshMap);
  ins.noThumbnail      = 1;
  ins.operands[0]      = result;
  ins.imm              = map;
  ins.source           = this;
  return result;
}

// An index other than 0 yields an empty Variant instead of the exception that Node::property
// throws.
Variant MeshNormalNode::property(size_t i) const { return i == 0 ? Variant(mapType) : Variant(); }

void MeshNormalNode::setProperty(size_t i, const Variant& v) {
  if(i == 0)
    v.tryGetInt(mapType);
}

void MeshNormalNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writer.writeInt("mapType", mapType);
}

void MeshNormalNode::load(const JsonNode& node) {
  Node::load(node);
  mapType = node["mapType"].toInt();
}

}
