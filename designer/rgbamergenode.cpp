/*
 * Implements a node that joins four channel values into one texture register. Each channel has an
 * input and an image item of the same index, and the item is edited as a property and stored under
 * its own key. emit settles the four parts first and then appends one merge instruction.
 */
#include "designer/rgbamergenode.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/compilednode.h"
#include "designer/itemjson.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/rgbasplitnode.h"

namespace Designer {

namespace {
// The alpha channel's key is "s"; existing files use it.
constexpr const char* channelKeys[4] = {"r", "g", "b", "s"};
}

PortSpan RgbaMergeNode::inputs() const { return rgbaChannelPorts(); }

PortSpan RgbaMergeNode::outputs() const { return unlabelledGenericPorts(1); }

Variant RgbaMergeNode::property(size_t i) const { return i < channels.size() ? Variant(channels[i]) : Variant(); }

void RgbaMergeNode::setProperty(size_t i, const Variant& v) {
  if(i < channels.size())
    v.tryGetItem(channels[i]);
}

void RgbaMergeNode::save(JsonWriter& writer) const {
  Node::save(writer);
  for(size_t i = 0; i < channels.size(); ++i)
    writeItem(writer, channelKeys[i], channels[i]);
}

void RgbaMergeNode::load(const JsonNode& node) {
  Node::load(node);
  for(size_t i = 0; i < channels.size(); ++i)
    channels[i] = readItem(node[channelKeys[i]]);
}

ValueId RgbaMergeNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId r = b.newRegister(ValueClass::Texture);
  ValueId       parts[4];
  // A connection wins over an image, and an image over the constant 0: with R connected and an
  // image on A, G and B become 0.
  for(size_t j = 0; j < 4; ++j) {
    if(isConnected(self, j))
      parts[j] = emitInput(b, self, j);
    else if(channels[j] != ProjectItem())
      parts[j] = emitTextureInput(b, self, j, channels[j], Vec4{0, 0, 0, 0});
    else
      parts[j] = emitScalarInput(b, self, j, 0.f);
  }
  // Appended after the parts, so that whatever instructions they emit come before the merge that
  // reads them.
  auto& ins       = b.append(Opcode::MergeRgba);
  ins.operands[0] = r;
  for(size_t j = 0; j < 4; ++j)
    ins.operands[1 + j] = parts[j];
  ins.source = this;
  return r;
}

}
