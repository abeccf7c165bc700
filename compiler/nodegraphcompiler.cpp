#include "compiler/nodegraphcompiler.h"

#include "compiler/fragmentprogram.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/node.h"
#include "designer/nodegraph.h"
#include "platform/gfx/device.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Designer {

namespace {

// A connection binds by slot and, unless its port id is 0, only while the port still has that
// id: a function that lost an argument leaves connections to the vanished port in the caller.
bool bindsTo(PortSpan ports, uint64_t slot, uint32_t uniq) {
  return slot < ports.size() && (uniq == 0 || uniq == ports[size_t(slot)].uniqId);
}

// The producer feeding each input port of `consumer`, from its incoming live connections
// (sorted by slot); of several connections to one port the last in sorted order wins.
void attachInputs(CompiledNode& consumer, std::span<const Connection> incoming, std::vector<CompiledNode>& records) {
  const PortSpan ports = consumer.node->inputs();
  consumer.inputs.assign(ports.size(), CompiledNode::Input{});
  for(const Connection& c : incoming) {
    CompiledNode::Input& in = consumer.inputs[size_t(c.consSlot)];
    in.producer             = &records[size_t(c.producer)];
    in.connection           = c;
  }
}

}

MaterialBytecode NodeGraphCompiler::compile(const NodeGraph& graph, const Target& target, int32_t& status,
                                            Tempest::Device* device) {
  MaterialBytecode bc;
  bc.targetWidth  = target.width;
  bc.targetHeight = target.height;
  bc.targetFormat = target.format;
  bc.arguments    = graph.arguments;

  // Argument and function nodes bind to the current arguments and function while compiling;
  // they are bound on private copies so that the graph itself stays untouched.
  const size_t                       count = graph.nodes.size();
  std::vector<std::unique_ptr<Node>> clones;
  std::vector<CompiledNode>          records(count);
  for(size_t i = 0; i < count; ++i) {
    const Node* node = graph.nodes[i].get();
    if(node->kind() == NodeKind::Argument || node->kind() == NodeKind::Function) {
      std::unique_ptr<Node> copy = Node::clone(*node);
      copy->setSource(node);
      // Binding only reads the graph (its arguments); the parameter is not const for the editor's sake.
      if(!copy->refresh(const_cast<NodeGraph&>(graph))) {
        status = NotReady;
        return bc;
      }
      node = copy.get();
      clones.push_back(std::move(copy));
    }
    records[i].node = node;
  }

  // Connections naming nodes that do not exist come only from damaged documents; those to
  // ports that are gone wait for an undo in the called function. Both are left out.
  std::vector<Connection> links;
  links.reserve(graph.connections.size());
  for(const Connection& c : graph.connections)
    if(c.producer < count && c.consumer < count && c.prodSlot < records[size_t(c.producer)].node->outputs().size() &&
       bindsTo(records[size_t(c.consumer)].node->inputs(), c.consSlot, c.consUniq))
      links.push_back(c);
  std::stable_sort(links.begin(), links.end(), [](const Connection& a, const Connection& b) {
    return a.consumer != b.consumer ? a.consumer < b.consumer : a.consSlot < b.consSlot;
  });

  std::vector<bool> hasIncoming(count, false);
  for(size_t begin = 0; begin < links.size();) {
    size_t end = begin;
    while(end < links.size() && links[end].consumer == links[begin].consumer)
      ++end;
    const size_t consumer = size_t(links[begin].consumer);
    attachInputs(records[consumer], std::span(links).subspan(begin, end - begin), records);
    hasIncoming[consumer] = true;
    begin                 = end;
  }
  // A function node without connections keeps no inputs: all its arguments take inline values.
  for(size_t i = 0; i < count; ++i)
    if(!hasIncoming[i] && records[i].node->kind() != NodeKind::Function)
      records[i].inputs.assign(records[i].node->inputs().size(), CompiledNode::Input{});

  // Roots are nodes whose outputs nobody reads; output nodes go first.
  std::vector<bool> feedsSomething(count, false);
  for(const Connection& c : links)
    feedsSomething[size_t(c.producer)] = true;
  std::vector<size_t> roots;
  for(size_t i = 0; i < count; ++i)
    if(!feedsSomething[i])
      roots.push_back(i);
  std::stable_partition(roots.begin(), roots.end(), [&](size_t i) { return records[i].node->isOutput(); });

  try {
    MaterialBytecode::Builder b(bc);
    // Register 0 is the caller's layer mask, 1 is passed along calls, argument i is i + 2.
    for(size_t i = 0; i < bc.arguments.size() + 2; ++i)
      b.newRegister(ValueClass::Input);

    for(size_t root : roots) {
      CompiledNode& rec = records[root];
      if(!rec.node->checkRecursion(bc, rec, 0)) {
        status = Failed;
        return bc;
      }
      bc.resultKind = int16_t(rec.node->kind());

      // A dangling node's code only feeds its preview; the executor skips it when no
      // previews are collected.
      const bool   dangling = !rec.node->isOutput();
      const size_t block    = bc.code.size();
      if(dangling)
        b.append(Opcode::PreviewBlock);
      if(rec.outputs[0].isNone())
        CompiledNode::emit(b, rec, 0);
      if(dangling)
        bc.code[block].imm = bc.code.size();
    }
  } catch(const std::length_error&) {
    // Out of registers.
    status = Failed;
    return bc;
  }

  bc.finalize();
  if(device != nullptr && FragmentProgram::qualifies(bc))
    bc.pipeline = std::make_shared<const Tempest::RenderPipeline>(
        FragmentProgram::pipeline(*device, FragmentProgram::toSpirv(bc)));
  status = Compiled;
  return bc;
}

}
