/*
 * Brings a project image into the graph as a texture value. The one stored item gives the title,
 * the property and the JSON member "file", and emit adds it to the builder's item list, where the
 * Image instruction finds it by index.
 */
#include "designer/texturenode.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/filterkit.h"
#include "designer/itemjson.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

TextureNode::TextureNode() = default;

TextureNode::TextureNode(const ProjectItem& image) : FileNode(image) {}

std::string TextureNode::title() const { return item.name(); }

PortSpan TextureNode::outputs() const { return FilterKit::textureOutput(); }

PortSpan TextureNode::properties() const {
  static const PortDesc ports[] = {{&Types::texture, "Texture"}};
  return ports;
}

// The index is ignored here and in setProperty because properties() lists a single port.
Variant TextureNode::property(size_t) const { return Variant(item); }

void TextureNode::setProperty(size_t, const Variant& v) { v.tryGetItem(item); }

void TextureNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writeItem(writer, "file", item);
}

void TextureNode::load(const JsonNode& node) {
  Node::load(node);
  item = readItem(node["file"]);
}

Rect TextureNode::outputLabelRect(size_t) const { return Rect{0, titleHeight(), 100, 100}; }

// The box is 100 wide, so a pin of width 10 starting at 95 straddles its right edge; 45 + 5 puts
// the pin's centre halfway down the 100 high label area.
Rect TextureNode::outputPinRect(size_t) const { return Rect{95, titleHeight() + 45, 10, 10}; }

ValueId TextureNode::emit(Builder& b, CompiledNode&) const {
  // The asset kind is not checked here: the evaluator resolves the item when it runs.
  const ValueId id  = b.newRegister(ValueClass::Texture);
  auto&         ins = b.append(Opcode::Image);
  // Taken before the push_back below, so it is the index the item is about to get: with two items
  // listed already it is 2.
  ins.item          = b.items().size();
  ins.noThumbnail   = 1;
  ins.operands[0]   = id;
  ins.source        = this;
  b.items().push_back(item);
  return id;
}

}
