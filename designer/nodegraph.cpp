/*
 * Edits a node graph: its nodes, connections, frames and arguments, along with selection and hit
 * testing. Connections name nodes by index, so taking a node out renumbers them. They name ports
 * by slot and port id, and refresh() uses the id to find the slot again after a node's ports have
 * changed. Selection lives in a flag on each node and frame, and the select and deselect functions
 * report whether any flag changed.
 */
#include "designer/nodegraph.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/projectitem.h"
#include "designer/nodekinds.h"
#include "designer/pbroutnode.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace Designer {

// A new graph begins with its output node; the reading constructor below adds none itself.
NodeGraph::NodeGraph() { nodes.push_back(std::make_unique<PbrOutNode>()); }

NodeGraph::NodeGraph(Tempest::IDevice& in) { read(in); }

NodeGraph::~NodeGraph() = default;

// Appending leaves the existing indices, and so the connections, valid.
size_t NodeGraph::addNode(std::unique_ptr<Node> node) {
  nodes.push_back(std::move(node));
  return nodes.size() - 1;
}

// The connections of the node are discarded here; a caller that wants to restore them has to
// collect them with takeConnectionsOf first.
std::unique_ptr<Node> NodeGraph::takeNode(size_t i) {
  std::vector<Connection> dropped;
  takeConnectionsOf(i, dropped);
  std::unique_ptr<Node> node = std::move(nodes.at(i));
  nodes.erase(nodes.begin() + std::ptrdiff_t(i));
  // The caller now owns the node and may destroy it, so the graph must not keep pointing at it.
  if(current == node.get())
    current = nullptr;
  for(Connection& c : connections) {
    if(c.producer == i || c.consumer == i)
      throw std::runtime_error("inconsistent nodes state");
    // Indices above the gap move down by one: after node 2 is taken, a connection from 3 to 5 runs
    // from 2 to 4. None stands for no node and must stay unchanged.
    if(c.producer != Connection::None && c.producer > i)
      --c.producer;
    if(c.consumer != Connection::None && c.consumer > i)
      --c.consumer;
  }
  return node;
}

// Appends to out without clearing it. The remaining connections keep their order, unlike after
// eraseConnectionAt.
void NodeGraph::takeConnectionsOf(size_t i, std::vector<Connection>& out) {
  auto keep = connections.begin();
  for(auto it = connections.begin(); it != connections.end(); ++it) {
    if(it->producer == i || it->consumer == i)
      out.push_back(*it);
    else
      *keep++ = *it;
  }
  connections.erase(keep, connections.end());
}

// Fills the gap with the last connection, so the order changes and a loop must look at index i
// again before moving on.
void NodeGraph::eraseConnectionAt(size_t i) {
  connections[i] = connections.back();
  connections.pop_back();
}

std::vector<Connection> NodeGraph::takeConnections(const Node& node, size_t slot, bool asConsumer) {
  std::vector<Connection> taken;
  const int64_t           idx = indexOf(&node);
  if(idx < 0)
    return taken;
  const PortSpan inputs    = node.inputs();
  // An id of 0 switches the id comparison off, as happens when the slot no longer exists.
  const uint32_t inputUniq = asConsumer && slot < inputs.size() ? inputs[slot].uniqId : 0;
  size_t         i         = 0;
  while(i < connections.size()) {
    const Connection& c = connections[i];
    const bool        match =
        asConsumer ? goesInto(c, uint64_t(idx), slot, inputUniq) : (c.producer == uint64_t(idx) && c.prodSlot == slot);
    if(match) {
      // Copied before the erase, which overwrites the element that c refers to.
      taken.push_back(c);
      eraseConnectionAt(i);
    } else {
      ++i;
    }
  }
  return taken;
}

// The slot alone is not enough when both ids are known: a connection kept for a lost port with id
// 7 does not match a new port with id 9 in the same slot. An id of 0 on either side matches any.
bool NodeGraph::goesInto(const Connection& c, uint64_t consumer, uint64_t slot, uint32_t uniq) {
  return c.consumer == consumer && c.consSlot == slot && (uniq == 0 || c.consUniq == 0 || c.consUniq == uniq);
}

void NodeGraph::removeConnectionsInto(uint64_t consumer, uint64_t slot, uint32_t uniq) {
  size_t i = 0;
  while(i < connections.size()) {
    if(goesInto(connections[i], consumer, slot, uniq))
      eraseConnectionAt(i);
    else
      ++i;
  }
}

bool NodeGraph::addConnection(const Node* producer, size_t outSlot, const Node* consumer, size_t inSlot) {
  if(producer == nullptr || consumer == nullptr)
    return false;
  const int64_t p = indexOf(producer);
  const int64_t c = indexOf(consumer);
  if(p < 0 || c < 0)
    return false;
  const PortSpan outs = producer->outputs();
  const PortSpan ins  = consumer->inputs();
  if(outSlot >= outs.size() || inSlot >= ins.size())
    return false;
  // An input holds one connection, so the new one replaces the old; an output may feed many
  // inputs.
  removeConnectionsInto(uint64_t(c), inSlot, ins[inSlot].uniqId);
  connections.push_back(
      Connection{uint64_t(p), outSlot, outs[outSlot].uniqId, uint64_t(c), inSlot, ins[inSlot].uniqId});
  return true;
}

namespace {
// Re-binds one side of a connection to the port with its stored id.
void rebind(PortSpan ports, uint64_t& slot, uint32_t& uniq) {
  // A connection without an id adopts that of the port in its slot, so later refreshes can follow
  // the port.
  if(uniq == 0 && slot < ports.size()) {
    uniq = ports[size_t(slot)].uniqId;
    return;
  }
  if(ports.empty())
    return;
  // The slot follows the id: with ports 5 and 7, a connection to 7 has slot 1, and slot 0 once
  // port 5 is gone. If the id is not found, slot and id stay as they are.
  for(size_t i = 0; i < ports.size(); ++i) {
    if(ports[i].uniqId == uniq) {
      slot = i;
      return;
    }
  }
}
}

bool NodeGraph::refresh() {
  // Nodes come first because their refresh may change the ports that the connections are then
  // bound to. One failure ends the whole refresh before any connection is touched.
  for(auto& n : nodes)
    if(!n->refresh(*this))
      return false;

  for(Connection& c : connections) {
    if(c.consumer < nodes.size())
      rebind(nodes[size_t(c.consumer)]->inputs(), c.consSlot, c.consUniq);
    if(c.producer < nodes.size())
      rebind(nodes[size_t(c.producer)]->outputs(), c.prodSlot, c.prodUniq);
  }

  // A function node may have lost ports. Connections to them stay in the document: the
  // deletion of the function's argument can be undone, and the next refresh then re-binds
  // them by port id. The compiler leaves out connections whose port is gone. Only those
  // naming nodes that do not exist (damaged documents) are dropped.
  std::erase_if(connections,
                [&](const Connection& c) { return c.producer >= nodes.size() || c.consumer >= nodes.size(); });
  return true;
}

bool NodeGraph::usesFile(const ProjectItem& item) const {
  for(const auto& n : nodes)
    if(n->usesFile(item))
      return true;
  return false;
}

bool NodeGraph::hasFuncReturn() const {
  return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n->kind() == NodeKind::Return; });
}

bool NodeGraph::hasMaskOutput() const {
  return std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n->kind() == NodeKind::MaskOut; });
}

// Null clears the current node. False means nothing changed, either because the node was already
// current or because it is not in this graph.
bool NodeGraph::setCurrent(Node* node) {
  if(node == current)
    return false;
  if(node != nullptr && indexOf(node) < 0)
    return false;
  current = node;
  return true;
}

int64_t NodeGraph::indexOf(const Node* node) const {
  for(size_t i = 0; i < nodes.size(); ++i)
    if(nodes[i].get() == node)
      return int64_t(i);
  return -1;
}

namespace {
// Sets a selected flag, reporting whether it changed.
bool setSelected(uint8_t& flag, bool selected) {
  const uint8_t v       = selected ? 1 : 0;
  const bool    changed = flag != v;
  flag                  = v;
  return changed;
}
}

bool NodeGraph::deselectNodes() {
  bool changed = false;
  for(auto& n : nodes)
    changed |= setSelected(n->selected, false);
  return changed;
}

bool NodeGraph::deselectFrames() {
  bool changed = false;
  for(Frame& f : frames)
    changed |= setSelected(f.selected, false);
  return changed;
}

// Null matches no node and so clears the selection.
bool NodeGraph::selectNode(const Node* node) {
  bool changed = false;
  for(auto& n : nodes)
    changed |= setSelected(n->selected, n.get() == node);
  // The call stands on the left so that it runs even when changed is already true.
  return deselectFrames() || changed;
}

bool NodeGraph::selectFrame(const Frame* frame) {
  bool changed = false;
  for(Frame& f : frames)
    changed |= setSelected(f.selected, &f == frame);
  return deselectNodes() || changed;
}

bool NodeGraph::selectInRect(const Rect& r) {
  Rect s = r;
  // Dragging left or up gives a negative extent: x = 100 with w = -30 becomes x = 70 with w = 30.
  if(s.w < 0) {
    s.x += s.w;
    s.w = -s.w;
  }
  if(s.h < 0) {
    s.y += s.h;
    s.h = -s.h;
  }
  bool changed = false;
  for(auto& n : nodes) {
    const Rect b = n->rect();
    // The comparison is strict, so boxes that only touch are not selected, and a rectangle of zero
    // width or height selects nothing.
    const bool overlap =
        std::max(b.x, s.x) < std::min(b.x + b.w, s.x + s.w) && std::max(b.y, s.y) < std::min(b.y + b.h, s.y + s.h);
    changed |= setSelected(n->selected, overlap);
  }
  return deselectFrames() || changed;
}

std::vector<Node*> NodeGraph::selectedNodes() const {
  std::vector<Node*> out;
  for(const auto& n : nodes)
    if(n->selected != 0)
      out.push_back(n.get());
  return out;
}

// Nodes and frames move by their own flags; a selected frame does not carry along unselected nodes
// inside it.
void NodeGraph::moveSelection(int32_t dx, int32_t dy) {
  for(auto& n : nodes) {
    if(n->selected != 0) {
      n->x += dx;
      n->y += dy;
    }
  }
  for(Frame& f : frames) {
    if(f.selected != 0) {
      f.x += dx;
      f.y += dy;
    }
  }
}

namespace {
bool strictlyInside(const Rect& r, int32_t px, int32_t py) {
  return r.x < px && px < r.x + r.w && r.y < py && py < r.y + r.h;
}
}

NodeGraph::Hit NodeGraph::hitTest(const Point& p) {
  Hit hit;
  // Goes from the last node to the first, so later nodes win where boxes overlap, and nodes win
  // over frames.
  for(size_t k = nodes.size(); k-- > 0;) {
    Node&      n = *nodes[k];
    const Rect b = n.rect();
    // The margin of 10 takes in the pins, which stick out of the box by 5.
    if(p.x < b.x - 10 || p.x > b.x + b.w + 10 || p.y < b.y - 10 || p.y > b.y + b.h + 10)
      continue;

    // The first node whose margin holds the point decides: no lower node is tried.
    const int32_t dx = p.x - b.x;
    const int32_t dy = p.y - b.y;
    // Pins come before the body because half of each lies inside the box. Their rectangles are
    // relative to the box corner, hence dx and dy.
    for(size_t i = 0; i < n.outputs().size(); ++i) {
      if(strictlyInside(n.outputPinRect(i), dx, dy)) {
        hit.node   = &n;
        hit.output = int64_t(i);
        return hit;
      }
    }
    for(size_t i = 0; i < n.inputs().size(); ++i) {
      if(strictlyInside(n.inputPinRect(i), dx, dy)) {
        hit.node  = &n;
        hit.input = int64_t(i);
        return hit;
      }
    }
    if(0 < dx && dx < b.w && 0 < dy && dy < b.h) {
      hit.node = &n;
      return hit;
    }
    // The point lies in the margin but on no pin; frames are still tried.
    break;
  }

  for(Frame& f : frames) {
    // The frame's y is the top of its body; the title strip lies above it.
    const int32_t top        = f.y - Frame::TitleHeight;
    const bool    inWidth    = f.x <= p.x && p.x < f.x + f.w;
    const bool    inHeight   = top <= p.y && p.y < f.y + f.h;
    const bool    nearTop    = inWidth && std::abs(p.y - top) < 5;
    const bool    nearBottom = inWidth && std::abs(p.y - (f.y + f.h)) < 5;
    const bool    nearLeft   = inHeight && std::abs(p.x - f.x) < 5;
    const bool    nearRight  = inHeight && std::abs(p.x - (f.x + f.w)) < 5;

    uint8_t part = Hit::Nothing;
    // Corners go first, since a point near a corner also satisfies the edge tests below. A corner
    // needs the point within both the width and the height, so just left of the bottom-left corner
    // counts as Left.
    if(nearLeft && (nearTop || nearBottom))
      part = nearTop ? Hit::TopLeft : Hit::BottomLeft;
    else if(nearRight && (nearTop || nearBottom))
      part = nearTop ? Hit::TopRight : Hit::BottomRight;
    else if(nearLeft)
      part = Hit::Left;
    else if(nearRight)
      part = Hit::Right;
    else if(nearTop)
      part = Hit::Top;
    else if(nearBottom)
      part = Hit::Bottom;
    else if(f.x < p.x && p.x < f.x + f.w && top < p.y && p.y < f.y)
      part = Hit::Title;

    // The inside of a frame's body hits nothing, so the search goes on to the next frame.
    if(part != Hit::Nothing) {
      hit.frame = &f;
      hit.part  = part;
      return hit;
    }
  }
  return hit;
}

int64_t NodeGraph::frameIndex(const Frame* frame) const {
  for(size_t i = 0; i < frames.size(); ++i)
    if(&frames[i] == frame)
      return int64_t(i);
  return -1;
}

// Assigns into the existing element, so pointers to the frame stay valid.
void NodeGraph::setFrame(size_t i, const Frame& frame) {
  Frame& f   = frames.at(i);
  f.name     = frame.name;
  f.x        = frame.x;
  f.y        = frame.y;
  f.w        = frame.w;
  f.h        = frame.h;
  f.selected = frame.selected;
}

// The index must be below the number of frames; later frames move down by one, so pointers from an
// earlier hit test no longer hold.
void NodeGraph::removeFrame(size_t i) { frames.erase(frames.begin() + std::ptrdiff_t(i)); }

// Hands the argument back with its id intact; the arguments after it move down by one.
Argument NodeGraph::removeArgument(size_t i) {
  Argument a = std::move(arguments.at(i));
  arguments.erase(arguments.begin() + std::ptrdiff_t(i));
  return a;
}

void NodeGraph::setExportSize(int32_t w, int32_t h) {
  exportWidth  = w;
  exportHeight = h;
}

uint32_t NodeGraph::uniqueArgumentId(const std::vector<Argument>& args, uint32_t start, uint32_t random) {
  // The random number counts only when start is 0. With 5 and 6 taken, a start of 5 gives 7.
  uint32_t id = start != 0 ? start : random;
  for(;;) {
    // 0 is never given out, as it stands for no id; this also covers the wrap after the largest
    // value.
    if(id == 0)
      id = 1;
    const bool taken = std::any_of(args.begin(), args.end(), [id](const Argument& a) { return a.uniqId == id; });
    if(!taken)
      return id;
    ++id;
  }
}

uint32_t NodeGraph::randomArgumentStart() {
  // Seeded once per thread, so threads share no generator state; results range from 0 to 32767.
  thread_local std::minstd_rand generator{std::random_device{}()};
  return uint32_t(generator() % 32768u);
}

uint32_t NodeGraph::uniqueArgumentId(uint32_t start) const {
  return uniqueArgumentId(arguments, start, randomArgumentStart());
}

}
