#include "designer/compilednode.h"

#include "designer/node.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace Designer {

ValueId CompiledNode::emit(MaterialBytecode::Builder& b, CompiledNode& producer, size_t slot) {
  if(slot >= producer.outputs.size())
    throw std::runtime_error("invalid output slot");
  if(!producer.outputs[slot].isNone())
    return producer.outputs[slot];
  if(producer.node == nullptr || producer.node->kind() == NodeKind::Invalid ||
     uint16_t(producer.node->kind()) >= NodeKindCount)
    throw std::runtime_error("unknown node");
  ValueId v              = producer.node->emitOutput(b, producer, slot);
  producer.outputs[slot] = v;
  producer.markEmitted();
  return v;
}

void CompiledNode::markEmitted() {
  // A record that is not clean has no clean readers: a reader is only clean while
  // everything it reads is.
  if(!clean)
    return;
  clean = false;
  std::vector<CompiledNode*> pending{this};
  while(!pending.empty()) {
    CompiledNode* rec = pending.back();
    pending.pop_back();
    for(CompiledNode* reader : rec->cleanReaders) {
      if(reader->clean) {
        reader->clean = false;
        pending.push_back(reader);
      }
    }
    rec->cleanReaders.clear();
  }
}

void CompiledNode::resetOutputs() {
  if(clean)
    return;
  // A stamp per call keeps shared producers (diamonds) from being walked once per path.
  static std::atomic<uint64_t> calls{0};
  const uint64_t               stamp = ++calls;

  std::vector<CompiledNode*> pending{this};
  resetStamp = stamp;
  while(!pending.empty()) {
    CompiledNode* rec = pending.back();
    pending.pop_back();
    rec->outputs.fill(ValueId{});
    rec->clean = true;
    for(Input& in : rec->inputs) {
      CompiledNode* p = in.producer;
      if(p == nullptr)
        continue;
      // Clean producers are not walked, but must tell this record when they are emitted.
      if(p->cleanReaders.empty() || p->cleanReaders.back() != rec)
        p->cleanReaders.push_back(rec);
      if(!p->clean && p->resetStamp != stamp) {
        p->resetStamp = stamp;
        pending.push_back(p);
      }
    }
  }
}

int64_t CompiledNode::chainHeight() {
  if(walk == Walk::Done)
    return height;

  // Iterative depth-first walk: graphs may be far deeper than the thread's stack allows.
  std::vector<std::pair<CompiledNode*, size_t>> stack;
  stack.emplace_back(this, 0);
  walk   = Walk::OnStack;
  height = 0;
  while(!stack.empty()) {
    auto& [rec, next] = stack.back();
    if(next < rec->inputs.size()) {
      CompiledNode* p = rec->inputs[next++].producer;
      if(p == nullptr)
        continue;
      if(p->walk == Walk::OnStack) {
        // A loop: unwind, leaving the records on the stack unfinished for a later walk.
        for(auto& entry : stack)
          entry.first->walk = Walk::Unvisited;
        return -1;
      }
      if(p->walk == Walk::Unvisited) {
        p->walk   = Walk::OnStack;
        p->height = 0;
        stack.emplace_back(p, 0);
        continue;
      }
      rec->height = std::max(rec->height, p->height + 1);
      continue;
    }
    CompiledNode* done = rec;
    done->walk         = Walk::Done;
    stack.pop_back();
    if(!stack.empty()) {
      CompiledNode* parent = stack.back().first;
      parent->height       = std::max(parent->height, done->height + 1);
    }
  }
  return height;
}

}
