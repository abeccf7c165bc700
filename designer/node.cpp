/*
 * Supplies the default behaviour of nodes: box layout, file fields, the depth check and the
 * emission of inputs. The layout functions all start from size(), which measures the title and
 * port labels, and place labels and pins relative to the box's top-left corner. The emit helpers
 * return a connected producer's value or else append an instruction for the stored one.
 */
#include "designer/node.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/projectitem.h"
#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/nodekinds.h"
#include "designer/nodemetrics.h"
#include "platform/core/log.h"

#include <algorithm>
#include <stdexcept>

namespace Designer {

// Nodes without properties answer every index with an error the caller reports.
Variant Node::property(size_t) const { throw std::runtime_error("the node has no properties"); }

void Node::setProperty(size_t, const Variant&) { throw std::runtime_error("the node has no properties"); }

void Node::save(JsonWriter& writer) const {
  writer.writeString("type", kindName(kind()));
  writer.writeInt("x", x);
  writer.writeInt("y", y);
}

// Restores the position only; "type" is not read, because the object already has its kind.
void Node::load(const JsonNode& node) {
  x = node["x"].toInt();
  y = node["y"].toInt();
}

int Node::rowHeight() const { return int(NodeMetrics::current().fontPixelSize()) + 8; }

Size Node::size() const {
  const NodeMetrics& metrics = NodeMetrics::current();
  const int          rowH    = rowHeight();
  const PortSpan     in      = inputs();
  const PortSpan     out     = outputs();
  // Inputs and outputs share rows, so the longer list sets the height.
  const int          n       = int(std::max(in.size(), out.size()));

  const int h0 = isCompact() ? std::max(rowH * n, 40) : rowH * n + 22;
  int       w0 = isCompact() ? 20 : 60;
  w0           = std::max(w0, metrics.textWidth(title()));
  for(const PortDesc& p : in)
    w0 = std::max(w0, metrics.textWidth(p.label));
  for(const PortDesc& p : out)
    w0 = std::max(w0, metrics.textWidth(p.label));

  // Rounds to steps of 20, upwards except for an excess of 1: 41 gives 40, while 42 gives 60. A
  // titled node with two rows of 20 has h0 = 62, hence hR = 80 and a height of 87.
  const int hR = ((h0 + 18) / 20) * 20;
  const int wR = ((w0 + 18) / 20) * 20 + 18;

  Size s = isCompact() ? Size{std::max(wR, hR), hR} : Size{wR, std::max(hR + 7, 40)};
  if(previewShown()) {
    // The width becomes exactly 100, whatever the labels need; 122 is the 22 of a title bar plus
    // the 100 of the preview.
    s.w = 100;
    s.h = std::max(s.h, 122);
  }
  return s;
}

Rect Node::inputLabelRect(size_t i) const {
  const Size s    = size();
  const int  rowH = rowHeight();
  const int  T    = titleHeight();
  Rect       r;
  r.x = 0;
  r.w = isCompact() ? s.w / 4 : s.w / 2 + 8;
  r.h = rowH;
  // A lone port is centred below the title: with height 87, title 22 and row 20 its row starts at
  // 32 - 10 + 22 = 44.
  if(inputs().size() == 1)
    r.y = (s.h - T) / 2 - rowH / 2 + T;
  else
    r.y = (isCompact() ? 4 : 26) + rowH * int(i);
  return r;
}

Rect Node::outputLabelRect(size_t i) const {
  const Size s = size();
  // A compact box gives its right quarter at full height to the output label, whatever the index.
  if(isCompact())
    return Rect{s.w - s.w / 4, 0, s.w / 4, s.h};
  const int rowH = rowHeight();
  const int T    = titleHeight();
  Rect      r;
  r.w = s.w / 2 + 8;
  r.h = rowH;
  r.x = s.w - r.w;
  if(outputs().size() == 1)
    r.y = (s.h - T) / 2 - rowH / 2 + T;
  else
    r.y = 26 + rowH * int(i);
  return r;
}

namespace {
// Returns the top of a 10-pixel pin so that its centre meets its label row. With title 22 and row
// 20, pin 0 of several starts at 31 and is centred at 36, the middle of the row from 26 to 46.
// Changing the offsets here means changing the label rectangles too.
int pinY(size_t count, size_t i, int H, int T, int rowH) {
  if(count == 1)
    return (H - T) / 2 + T - 5;
  return T - 1 + rowH * int(i) + rowH / 2;
}
}

// Half of the pin lies outside the box, so a hit test has to look beyond the box's edge.
Rect Node::inputPinRect(size_t i) const {
  const Size s = size();
  return Rect{-5, pinY(inputs().size(), i, s.h, titleHeight(), rowHeight()), 10, 10};
}

Rect Node::outputPinRect(size_t i) const {
  const Size s = size();
  return Rect{s.w - 5, pinY(outputs().size(), i, s.h, titleHeight(), rowHeight()), 10, 10};
}

// The stored x and y are the centre of the box, so a change of size grows it both ways.
Point Node::topLeft() const {
  const Size s = size();
  return Point{x - s.w / 2, y - s.h / 2};
}

Rect Node::rect() const {
  const Size s = size();
  return Rect{x - s.w / 2, y - s.h / 2, s.w, s.h};
}

bool Node::isOutput() const {
  const NodeKind k = kind();
  return k == NodeKind::PbrOut || k == NodeKind::MaskOut || k == NodeKind::Return;
}

// Differs from isOutput() only in leaving out the mask output.
bool Node::isProtectedOutput() const {
  const NodeKind k = kind();
  return k == NodeKind::PbrOut || k == NodeKind::Return;
}

// Ignores the output index, so a kind with several different results has to override this.
ValueId Node::emitOutput(Builder& b, CompiledNode& self, size_t) const { return emit(b, self); }

ValueId Node::emit(Builder&, CompiledNode&) const { throw std::runtime_error("the node emits no code of its own"); }

bool Node::checkRecursion(MaterialBytecode&, CompiledNode& self, int depth) const {
  // One memoised walk answers for every path below this node: the longest producer chain
  // decides, and a loop counts as endlessly deep.
  const int64_t below = depth > MaxGraphDepth ? 0 : self.chainHeight();
  // At depth 500 a chain of 12 still passes and one of 13 fails.
  if(depth > MaxGraphDepth || below < 0 || depth + below > MaxGraphDepth) {
    Tempest::Log::i("recursive node-graph detected");
    return false;
  }
  return true;
}

bool Node::refresh(NodeGraph&) { return true; }

bool Node::usesFile(const ProjectItem&) const { return false; }

void Node::setSource(const Node*) {}

// An index past the record's inputs counts as unconnected.
bool Node::isConnected(const CompiledNode& self, size_t input) {
  return input < self.inputs.size() && self.inputs[input].producer != nullptr;
}

ValueId Node::emitInput(Builder& b, CompiledNode& self, size_t input) {
  const CompiledNode::Input& in = self.inputs.at(input);
  if(in.producer == nullptr)
    throw std::logic_error("input is not connected");
  return CompiledNode::emit(b, *in.producer, size_t(in.connection.prodSlot));
}

namespace {
// Each call takes a new register, so equal constants are not shared.
ValueId freshConstant(MaterialBytecode::Builder& b, ValueClass valueClass, const Vec4& v) {
  ValueId id      = b.newRegister(valueClass);
  auto&   ins     = b.append(Opcode::Constant);
  ins.imm4        = v;
  ins.operands[0] = id;
  return id;
}
}

ValueId Node::emitTextureInput(Builder& b, CompiledNode& self, size_t input, const ProjectItem& item,
                               const Vec4& fallback) {
  if(isConnected(self, input))
    return emitInput(b, self, input);
  if(item.kind() == AssetKind::Image) {
    ValueId id      = b.newRegister(ValueClass::Texture);
    auto&   ins     = b.append(Opcode::Image);
    // The index must be taken before the push_back below, while the size still equals the new
    // item's position.
    ins.item        = b.items().size();
    ins.operands[0] = id;
    b.items().push_back(item);
    return id;
  }
  return freshConstant(b, ValueClass::ColorTexture, fallback);
}

ValueId Node::emitScalarInput(Builder& b, CompiledNode& self, size_t input, float v) {
  if(isConnected(self, input))
    return emitInput(b, self, input);
  // The number fills all four components, whereas a Vec2 is padded with zeros.
  return freshConstant(b, ValueClass::Vector, Vec4{v, v, v, v});
}

ValueId Node::emitVec2Input(Builder& b, CompiledNode& self, size_t input, const Vec2& v) {
  if(isConnected(self, input))
    return emitInput(b, self, input);
  return freshConstant(b, ValueClass::Vector, Vec4{v.x, v.y, 0, 0});
}

ValueId Node::emitVec4Input(Builder& b, CompiledNode& self, size_t input, const Vec4& v) {
  if(isConnected(self, input))
    return emitInput(b, self, input);
  return freshConstant(b, ValueClass::Vector, v);
}

size_t Node::emitPackedTextureInputs(Builder& b, CompiledNode& self, size_t firstInput,
                                     std::span<const ProjectItem> items, std::span<ValueId> out) {
  // Compares the item count, not the number finally emitted, so even a full list fits.
  if(items.size() > out.size())
    throw std::logic_error("too many packed inputs");
  size_t n = 0;
  for(size_t k = 0; k < items.size(); ++k) {
    const size_t input = firstInput + k;
    // The same two cases that emitTextureInput serves without its fallback, so no constant is
    // emitted here. With a connected input, an empty one and an image, the result is 2 and the
    // image lands in out[1].
    if(isConnected(self, input) || items[k].kind() == AssetKind::Image)
      out[n++] = emitTextureInput(b, self, input, items[k], Vec4{0, 0, 0, 0});
  }
  return n;
}

}
