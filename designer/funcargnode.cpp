#include "designer/funcargnode.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/nodegraph.h"

#include <algorithm>
#include <cstdio>

namespace Designer {

FuncArgNode::FuncArgNode() : FuncArgNode(0) {}

FuncArgNode::FuncArgNode(uint64_t index) : index(index), output(&Types::texture, "") { setFlags(Compact); }

void FuncArgNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writer.writeUInt64("id", index);
}

void FuncArgNode::load(const JsonNode& node) {
  Node::load(node);
  // A node whose argument was deleted is saved with an id past every argument; reading
  // that back as 0 would silently bind it to the first argument.
  const JsonNode id = node["id"];
  if(id.isUint())
    index = id.toUint();
  else if(id.isNumber())
    index = Unbound;
  else
    index = 0;
  argId = 0;
}

Size FuncArgNode::size() const {
  Size s = Node::size();
  s.w    = std::max(s.w, 100);
  return s;
}

bool FuncArgNode::refresh(NodeGraph& graph) {
  const auto& args = graph.arguments;
  if(argId != 0) {
    index = Unbound;
    for(size_t i = 0; i < args.size(); ++i)
      if(args[i].uniqId == argId) {
        index = i;
        break;
      }
  }

  if(index < args.size()) {
    const Argument& a    = args[size_t(index)];
    const Type*     type = a.type != nullptr ? a.type : &Types::texture;
    if(argId == 0)
      argId = a.uniqId;
    valid       = uint8_t(type->dimension);
    output.type = type;
    std::snprintf(caption, sizeof(caption), "arg:%s", a.name.c_str());
  } else {
    valid       = 0;
    output.type = &Types::texture;
    std::snprintf(caption, sizeof(caption), "%s", "<invalid>");
  }
  return true;
}

ValueId FuncArgNode::emit(Builder& b, CompiledNode&) const {
  // Argument i of a running program lives in register 2 + i; 0 and 1 are the implicit inputs.
  if(valid != 0)
    return ValueId{ValueClass::Input, 0, uint16_t(index + 2)};
  const ValueId id  = b.newRegister(ValueClass::Vector);
  auto&         ins = b.append(Opcode::Constant);
  ins.noThumbnail   = 1;
  ins.operands[0]   = id;
  return id;
}

}
