/*
 * Carries out and reverses the edits of a node graph. redo() and undo() clear the unreadable mark
 * and hand over to apply() and revert(); where a command defines no revert(), apply() swaps stored
 * and current values, so calling it again takes the edit back. Commands that add or remove things
 * record indexes instead. Those fit only the graph state the command left behind, so commands have
 * to be undone in reverse order.
 */
#include "designer/commands.h"

#include <algorithm>
#include <utility>

namespace Designer {

namespace {
bool isValidNodeIndex(const NodeGraph& g, uint64_t i) { return i < g.nodes.size(); }

// Connection::None is the largest uint64_t, so a missing end fails the bounds check as well, and a
// default-constructed Connection counts as invalid.
bool bothEndsValid(const NodeGraph& g, const Connection& c) {
  return isValidNodeIndex(g, c.producer) && isValidNodeIndex(g, c.consumer);
}

// Nodes that have left the graph since the command was made stay where they are.
void moveNodes(const NodeGraph& g, const std::vector<Node*>& nodes, int32_t dx, int32_t dy) {
  for(Node* n : nodes) {
    if(g.indexOf(n) < 0)
      continue;
    n->x += dx;
    n->y += dy;
  }
}
}

void GraphCommand::redo(NodeGraph& g) {
  g.unreadable = false;
  apply(g);
}

void GraphCommand::undo(NodeGraph& g) {
  g.unreadable = false;
  revert(g);
}

CmdAddNode::CmdAddNode(std::unique_ptr<Node> node) : node(std::move(node)) {}

// Ownership passes to the graph here and comes back in revert(), so node is null while the edit is
// in force; the two calls have to alternate.
void CmdAddNode::apply(NodeGraph& g) { index = g.addNode(std::move(node)); }

void CmdAddNode::revert(NodeGraph& g) { node = g.takeNode(index); }

void CmdDelNode::apply(NodeGraph& g) {
  for(;;) {
    // The search starts over after each removal because the list has become shorter. Each index is
    // relative to that shortened list: with B and C selected in A B C D, both are recorded at
    // index 1.
    auto it = std::find_if(g.nodes.begin(), g.nodes.end(),
                           [](const auto& n) { return n->selected != 0 && !n->isProtectedOutput(); });
    if(it == g.nodes.end())
      break;
    const size_t index = size_t(it - g.nodes.begin());
    const size_t start = removedConnections.size();
    // The connections go first, while their indexes still count this node; start marks where its
    // run in removedConnections begins.
    g.takeConnectionsOf(index, removedConnections);
    removedNodes.push_back(RemovedNode{g.takeNode(index), index, start});
  }
  for(;;) {
    auto it = std::find_if(g.frames.begin(), g.frames.end(), [](const Frame& f) { return f.selected != 0; });
    if(it == g.frames.end())
      break;
    const size_t index = size_t(it - g.frames.begin());
    removedFrames.push_back(RemovedFrame{*it, index});
    g.removeFrame(index);
  }
}

void CmdDelNode::revert(NodeGraph& g) {
  // Anything selected since the deletion would otherwise be removed too by the next redo.
  g.deselectNodes();
  g.deselectFrames();

  // Runs backwards, since each index fits the list as it was just before that removal: A D takes C
  // at 1, then B at 1, giving A B C D again.
  for(size_t k = removedNodes.size(); k-- > 0;) {
    RemovedNode& r = removedNodes[k];
    g.nodes.insert(g.nodes.begin() + std::ptrdiff_t(r.index), std::move(r.node));
    for(Connection& c : g.connections) {
      // Indexes at or above the insertion point move up by one. None is left out because
      // incrementing it would wrap to 0 and name the first node.
      if(c.producer != Connection::None && c.producer >= r.index)
        ++c.producer;
      if(c.consumer != Connection::None && c.consumer >= r.index)
        ++c.consumer;
    }
    // A node's connections run up to the next entry's first one: with starts 0 and 3 and five
    // saved, entry 1 owns 3 to 4 and entry 0 owns 0 to 2. They are added after the shift above
    // because they were saved with this node still in place.
    const size_t end = k + 1 < removedNodes.size() ? removedNodes[k + 1].firstConnection : removedConnections.size();
    for(size_t i = r.firstConnection; i < end; ++i)
      if(bothEndsValid(g, removedConnections[i]))
        g.connections.push_back(removedConnections[i]);
  }
  for(size_t k = removedFrames.size(); k-- > 0;) {
    RemovedFrame& r = removedFrames[k];
    g.frames.insert(g.frames.begin() + std::ptrdiff_t(r.index), std::move(r.frame));
  }

  // The restored items are still selected, so a later redo removes the same ones again.
  removedNodes.clear();
  removedConnections.clear();
  removedFrames.clear();
}

CmdAddConn::CmdAddConn(const Node* producer, size_t outSlot, const Node* consumer, size_t inSlot)
  : producer(producer), outSlot(outSlot), consumer(consumer), inSlot(inSlot) {}

void CmdAddConn::apply(NodeGraph& g) {
  replaced           = Connection{};
  const int64_t  c   = g.indexOf(consumer);
  const PortSpan ins = consumer != nullptr ? consumer->inputs() : PortSpan();
  inUniq             = inSlot < ins.size() ? ins[inSlot].uniqId : 0;
  for(const Connection& conn : g.connections) {
    if(c >= 0 && NodeGraph::goesInto(conn, uint64_t(c), inSlot, inUniq)) {
      replaced = conn;
      break;
    }
  }
  g.addConnection(producer, outSlot, consumer, inSlot);
}

void CmdAddConn::revert(NodeGraph& g) {
  const int64_t p = g.indexOf(producer);
  const int64_t c = g.indexOf(consumer);
  // A connection left over from a vanished port of the same slot is not the one made here.
  std::erase_if(g.connections, [&](const Connection& conn) {
    // indexOf() gives a negative number for a missing node, and -1 cast to uint64_t equals
    // Connection::None, so without the sign checks an edge lacking an end could match.
    return p >= 0 && c >= 0 && conn.producer == uint64_t(p) && conn.prodSlot == outSlot &&
           NodeGraph::goesInto(conn, uint64_t(c), inSlot, inUniq);
  });
  if(bothEndsValid(g, replaced))
    g.connections.push_back(replaced);
}

CmdDelConn::CmdDelConn(const Node* node, int64_t inSlot, int64_t outSlot)
  : node(node), inSlot(inSlot), outSlot(outSlot) {}

void CmdDelConn::apply(NodeGraph& g) {
  if(node == nullptr || g.indexOf(node) < 0)
    return;
  if(inSlot != -1)
    removed = g.takeConnections(*node, size_t(inSlot), true);
  else
    removed = g.takeConnections(*node, size_t(outSlot), false);
}

void CmdDelConn::revert(NodeGraph& g) {
  for(const Connection& c : removed)
    if(bothEndsValid(g, c))
      g.connections.push_back(c);
  removed.clear();
}

CmdMoveNode::CmdMoveNode(int32_t dx, int32_t dy, std::vector<Node*> nodes) : dx(dx), dy(dy), nodes(std::move(nodes)) {}

void CmdMoveNode::apply(NodeGraph& g) { moveNodes(g, nodes, dx, dy); }

void CmdMoveNode::revert(NodeGraph& g) { moveNodes(g, nodes, -dx, -dy); }

CmdNodeProperty::CmdNodeProperty(Node* node, Variant value, size_t index)
  : node(node), value(std::move(value)), index(index) {}

void CmdNodeProperty::apply(NodeGraph&) {
  Variant previous = node->property(index);
  node->setProperty(index, value);
  value = std::move(previous);
}

// After apply() the older command holds the value from before its change. Going 1, 2, 3, it holds
// 1 and the newer one 2, so keeping the older lets a single undo return to 1.
bool CmdNodeProperty::canMerge(Action::Command<NodeGraph>& next) {
  auto* other = dynamic_cast<CmdNodeProperty*>(&next);
  return other != nullptr && other->node == node && other->index == index;
}

CmdGraphdisplayName::CmdGraphdisplayName(std::string name) : name(std::move(name)) {}

void CmdGraphdisplayName::apply(NodeGraph& g) { std::swap(g.displayedName, name); }

bool CmdGraphdisplayName::canMerge(Action::Command<NodeGraph>& next) {
  return dynamic_cast<CmdGraphdisplayName*>(&next) != nullptr;
}

CmdAddFrame::CmdAddFrame(Frame frame) : frame(std::move(frame)) {}

void CmdAddFrame::apply(NodeGraph& g) {
  g.frames.push_back(frame);
  index = g.frames.size() - 1;
}

void CmdAddFrame::revert(NodeGraph& g) { g.removeFrame(index); }

CmdMoveFrame::CmdMoveFrame(size_t frame, int32_t x, int32_t y, std::vector<Node*> nodes)
  : frame(frame), x(x), y(y), nodes(std::move(nodes)) {}

void CmdMoveFrame::apply(NodeGraph& g) {
  Frame&        f  = g.frames.at(frame);
  // The offsets have to be taken before the swap. Moving x from 10 to 30 gives dx 20 and leaves 10
  // in x; the undo then computes 10 - 30 = -20 and carries the nodes back.
  const int32_t dx = x - f.x;
  const int32_t dy = y - f.y;
  std::swap(f.x, x);
  std::swap(f.y, y);
  moveNodes(g, nodes, dx, dy);
}

CmdResizeFrame::CmdResizeFrame(size_t frame, int32_t x, int32_t y, int32_t w, int32_t h)
  : frame(frame), x(x), y(y), w(w), h(h) {}

void CmdResizeFrame::apply(NodeGraph& g) {
  Frame& f = g.frames.at(frame);
  std::swap(f.x, x);
  std::swap(f.y, y);
  std::swap(f.w, w);
  std::swap(f.h, h);
}

CmdNameFrame::CmdNameFrame(size_t frame, std::string name) : frame(frame), name(std::move(name)) {}

void CmdNameFrame::apply(NodeGraph& g) { std::swap(g.frames.at(frame).name, name); }

bool CmdNameFrame::canMerge(Action::Command<NodeGraph>& next) {
  auto* other = dynamic_cast<CmdNameFrame*>(&next);
  return other != nullptr && other->frame == frame;
}

CmdAddArgument::CmdAddArgument(Argument argument) : argument(std::move(argument)) {}

void CmdAddArgument::apply(NodeGraph& g) {
  Argument added = argument;
  // The id is settled on a copy at every apply, so a redo checks the wanted id against the
  // arguments present then.
  added.uniqId   = g.uniqueArgumentId(argument.uniqId);
  g.arguments.push_back(std::move(added));
  index = g.arguments.size() - 1;
}

void CmdAddArgument::revert(NodeGraph& g) { g.removeArgument(index); }

CmdDelArgument::CmdDelArgument(size_t index) : index(index) {}

void CmdDelArgument::apply(NodeGraph& g) { removed = g.removeArgument(index); }

void CmdDelArgument::revert(NodeGraph& g) {
  Argument restored = removed;
  restored.uniqId   = g.uniqueArgumentId(removed.uniqId);
  g.arguments.insert(g.arguments.begin() + std::ptrdiff_t(index), std::move(restored));
}

CmdNameArgument::CmdNameArgument(size_t index, std::string name) : index(index), name(std::move(name)) {}

void CmdNameArgument::apply(NodeGraph& g) { std::swap(g.arguments.at(index).name, name); }

bool CmdNameArgument::canMerge(Action::Command<NodeGraph>& next) {
  auto* other = dynamic_cast<CmdNameArgument*>(&next);
  return other != nullptr && other->index == index;
}

CmdTypeArgument::CmdTypeArgument(size_t index, const Type* type) : index(index), type(type) {}

void CmdTypeArgument::apply(NodeGraph& g) { std::swap(g.arguments.at(index).type, type); }

CmdDefValueArgument::CmdDefValueArgument(size_t index, Variant value) : index(index), value(std::move(value)) {}

void CmdDefValueArgument::apply(NodeGraph& g) { std::swap(g.arguments.at(index).defaultValue, value); }

CmdMinMaxArgument::CmdMinMaxArgument(size_t index, const Vec4& a, const Vec4& b)
  : index(index), min{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)},
    max{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)} {}

void CmdMinMaxArgument::apply(NodeGraph& g) {
  Argument& arg = g.arguments.at(index);
  std::swap(arg.min, min);
  std::swap(arg.max, max);
}

CmdEnumListArgument::CmdEnumListArgument(size_t index, std::vector<std::string> items)
  : index(index), items(std::move(items)) {}

void CmdEnumListArgument::apply(NodeGraph& g) { std::swap(g.arguments.at(index).enumItems, items); }

}
