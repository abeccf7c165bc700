/*
 * Represents a call to another graph, with one port for each of its arguments. load brings in only
 * the file and the held values; refresh then reads the function and builds the ports, which emit
 * needs to know how many arguments to pass and of what type. Port labels are pointers into one
 * shared name buffer, so whatever refills or copies that buffer has to set them again. Values are
 * matched to ports by position and outlive a failed refresh.
 */
#include "designer/funcnode.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/compilednode.h"
#include "designer/filterkit.h"
#include "designer/itemjson.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/nodegraph.h"
#include "platform/core/fatalerror.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace Designer {

namespace {
// Enough for the usual function; longer argument lists allocate.
constexpr size_t InlinePorts = 10;
}

FuncNode::FuncNode() = default;

FuncNode::FuncNode(const ProjectItem& function) : FileNode(function) {}

// Copied ports still hold labels that point into the other node's buffer, so they are redirected
// to this node's copy; otherwise they would dangle once the other node is gone.
FuncNode::FuncNode(const FuncNode& other)
  : FileNode(other), ports(other.ports), names(other.names), values(other.values), source(other.source) {
  pointLabelsAtNames();
}

// Walks the zero-terminated names in port order. Names "a" and "size" fill seven bytes and give
// labels at offsets 0 and 2; ports past the last name get an empty label.
void FuncNode::pointLabelsAtNames() {
  const char* name = names.data();
  const char* end  = names.data() + names.size();
  for(PortDesc& p : ports) {
    if(name >= end) {
      p.label = "";
      continue;
    }
    p.label = name;
    name += std::char_traits<char>::length(name) + 1;
  }
}

std::string FuncNode::title() const { return item.displayName(); }

PortSpan FuncNode::outputs() const { return FilterKit::textureOutput(); }

// An empty held value means not overridden, so the argument's default shows through.
Variant FuncNode::property(size_t i) const {
  if(i < values.size() && !values[i].isEmpty())
    return values[i];
  if(i < ports.size())
    return ports[i].defaultValue;
  return Variant();
}

void FuncNode::setProperty(size_t i, const Variant& v) {
  // Grows the list only as far as existing ports. An index already inside it is accepted even
  // without ports, as after a failed refresh.
  if(i >= values.size()) {
    if(i >= ports.size())
      return;
    values.resize(i + 1);
  }
  values[i] = v;
}

bool FuncNode::refresh(NodeGraph& graph) {
  // A graph that calls itself is refreshed by the editor inside a write visit of its own
  // item, whose lock a nested read would wait for forever; such a call can never run either.
  const bool callsItself = ItemRegistry::isUiThread() && item.content<NodeGraph>() == &graph;
  const auto collect     = [this](NodeGraph& function) { collectArguments(function); };
  if(!callsItself && item.visit<NodeGraph>(collect, ProjectItem::Read) == ProjectItem::Visited)
    return true;
  // values is left alone, so save can still write it and a later refresh can pair it with the
  // ports again.
  ports.clear();
  names.clear();
  return false;
}

void FuncNode::collectArguments(const NodeGraph& function) {
  const auto& args = function.arguments;
  names.clear();
  ports.resize(args.size(), PortDesc(&Types::texture, ""));
  // Only grows: values of removed arguments stay in memory, though save writes just one entry per
  // port.
  if(values.size() < args.size())
    values.resize(args.size());

  for(const Argument& a : args) {
    names.insert(names.end(), a.name.begin(), a.name.end());
    names.push_back('\0');
  }
  // Labels are taken only once the buffer has stopped growing.
  pointLabelsAtNames();
  for(size_t i = 0; i < args.size(); ++i) {
    const Argument& a = args[i];
    PortDesc&       p = ports[i];
    p.type            = a.type != nullptr ? a.type : &Types::texture;
    p.defaultValue    = a.defaultValue;
    p.min             = a.min;
    p.max             = a.max;
    p.items           = a.enumItems;
    p.uniqId          = a.uniqId;
  }
}

ValueId FuncNode::emit(Builder& b, CompiledNode& self) const {
  const size_t                     n = ports.size();
  std::array<ValueId, InlinePorts> local;
  std::vector<ValueId>             more;
  std::span<ValueId>               args(local.data(), std::min(n, InlinePorts));
  // Sized once, before args refers to it; growing it later could leave the span pointing at freed
  // memory.
  if(n > InlinePorts) {
    more.resize(n);
    args = more;
  }

  for(size_t i = 0; i < n; ++i) {
    if(isConnected(self, i)) {
      args[i] = emitInput(b, self, i);
      continue;
    }
    // Each unconnected port gets a constant of its own, not shared through the caches.
    const Variant v = property(i);
    // Narrower values are widened to four components: a scalar 0.5 becomes (0.5, 0.5, 0.5, 0.5), a
    // pair (1, 2) becomes (1, 2, 0, 0).
    switch(ports[i].type->dimension) {
    case TypeDimension::Texture: {
      ProjectItem image;
      Vec4        colour;
      v.tryGetItem(image);
      v.tryGetVec4(colour);
      args[i] = emitTextureInput(b, self, i, image, colour);
      break;
    }
    case TypeDimension::Vec1: {
      float f = 0;
      v.tryGetFloat(f);
      args[i] = emitVec4Input(b, self, i, Vec4{f, f, f, f});
      break;
    }
    case TypeDimension::Vec2: {
      Vec2 v2;
      v.tryGetVec2(v2);
      args[i] = emitVec4Input(b, self, i, Vec4{v2.x, v2.y, 0, 0});
      break;
    }
    case TypeDimension::Vec3: {
      Vec3 v3;
      v.tryGetVec3(v3);
      args[i] = emitVec4Input(b, self, i, Vec4{v3.x, v3.y, v3.z, 0});
      break;
    }
    case TypeDimension::Vec4: {
      Vec4 v4;
      v.tryGetVec4(v4);
      args[i] = emitVec4Input(b, self, i, v4);
      break;
    }
    default:
      // Argument types always have a width; a generic port means the ports were broken.
      fatalError("invalid function parameter");
    }
  }

  // The call comes after its arguments have been emitted. A register is allocated only if emitCall
  // left operand 0 empty; otherwise the result already there is returned.
  const size_t at   = b.emitCall(item, source != nullptr ? source : this, args, ValueId{});
  auto&        call = b.instructions()[at];
  if(call.operands[0].isNone())
    call.operands[0] = b.newRegister(ValueClass::Texture);
  return call.operands[0];
}

void FuncNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writeItem(writer, "file", item);
  // Without ports (the function could not be read) the held values are written as they
  // are, so that saving never loses them.
  JsonWriter   list  = writer.array("inline");
  const size_t count = ports.empty() ? values.size() : ports.size();
  for(size_t i = 0; i < count; ++i)
    saveInlineValue(list, i < values.size() ? values[i] : Variant());
}

// Integers and booleans are written as numbers, so 3 and true come back from load as the floats 3
// and 1. An empty value becomes null, which keeps later entries at their positions.
void FuncNode::saveInlineValue(JsonWriter& list, const Variant& v) {
  if(const ProjectItem* it = v.getItem())
    writeItem(list, "", *it);
  else if(const float* f = v.getFloat())
    list.writeFloat("", *f);
  else if(const int32_t* i = v.getInt())
    list.writeFloat("", float(*i));
  else if(const bool* on = v.getBool())
    list.writeFloat("", *on ? 1.f : 0.f);
  else if(const Vec2* v2 = v.getVec2())
    list.writeVec2("", v2->x, v2->y);
  else if(const Vec3* v3 = v.getVec3())
    list.writeVec3("", v3->x, v3->y, v3->z);
  else if(const Vec4* v4 = v.getVec4())
    list.writeVec4("", v4->x, v4->y, v4->z, v4->w);
  else
    list.writeNull("");
}

void FuncNode::load(const JsonNode& node) {
  Node::load(node);
  item = readItem(node["file"]);
  loadInlineValues(node["inline"]);
}

// The element's JSON shape picks the type: string to item, number to float, array to vector. Null
// matches no branch and stays empty; an array of five is cut to its first four numbers.
void FuncNode::loadInlineValues(const JsonNode& list) {
  values.assign(list.isArray() ? list.size() : 0, Variant());
  for(size_t i = 0; i < values.size(); ++i) {
    const JsonNode e = list.at(i);
    if(e.isString()) {
      values[i] = Variant(readItem(e));
    } else if(e.isNumber()) {
      values[i] = Variant(e.toFloat());
    } else if(e.isArray()) {
      const size_t len = e.size();
      if(len == 2) {
        const auto v = e.toVec2();
        values[i]    = Variant(Vec2{v[0], v[1]});
      } else if(len == 3) {
        const auto v = e.toVec3();
        values[i]    = Variant(Vec3{v[0], v[1], v[2]});
      } else {
        const auto v = e.toVec(std::min<size_t>(len, 4));
        values[i]    = Variant(Vec4{v[0], v[1], v[2], v[3]});
      }
    }
  }
}

}
