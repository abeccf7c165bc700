/*
 * Implements a node that splits one source into four outputs. Code is emitted per output: each
 * request gets a register of its own and a channel instruction that reads the source. The port
 * list for the channels is shared with the merge node, so its order fixes the channel numbers of
 * both.
 */
#include "designer/rgbasplitnode.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/compilednode.h"
#include "designer/itemjson.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

PortSpan RgbaSplitNode::inputs() const {
  static const PortDesc ports[] = {{&Types::generic, "Source"}};
  return ports;
}

PortSpan rgbaChannelPorts() {
  static const PortDesc ports[] = {
      {&Types::generic, "R"},
      {&Types::generic, "G"},
      {&Types::generic, "B"},
      {&Types::generic, "A"},
  };
  return ports;
}

PortSpan RgbaSplitNode::outputs() const { return rgbaChannelPorts(); }

Variant RgbaSplitNode::property(size_t i) const { return i == 0 ? Variant(source) : Variant(); }

void RgbaSplitNode::setProperty(size_t i, const Variant& v) {
  if(i == 0)
    v.tryGetItem(source);
}

void RgbaSplitNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writeItem(writer, "src", source);
}

void RgbaSplitNode::load(const JsonNode& node) {
  Node::load(node);
  source = readItem(node["src"]);
}

ValueId RgbaSplitNode::emitOutput(Builder& b, CompiledNode& self, size_t i) const {
  // Each used output is cached separately, so an unconnected source is read once per output.
  const ValueId r   = b.newRegister(ValueClass::Texture);
  // The source is emitted before the channel instruction is appended, because that instruction
  // reads its register.
  const ValueId s   = emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0});
  auto&         ins = b.append(Opcode::Channel);
  ins.operands[0]   = r;
  ins.operands[1]   = s;
  // The output index doubles as the channel number: output 2, labelled "B", gives 2 here and in
  // sourceOutput.
  ins.imm           = i;
  ins.source        = this;
  ins.sourceOutput  = uint8_t(i);
  return r;
}

}
