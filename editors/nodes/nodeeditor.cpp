/*
 * Turns mouse gestures, palette choices and setter calls on a node graph into undoable commands. A
 * press picks a gesture, drag events preview it in visits that leave the revision alone, and the
 * release takes a move or resize preview back before it pushes one command for the whole change.
 * The graph pointer is borrowed from the project item, so when the item's document is loaded
 * again, followGraph drops the history, the gesture and the hits, which all refer to nodes of the
 * old graph. Painting refreshes the graph, and a refresh that fails for want of a source is tried
 * again after a delivery.
 */
#include "editors/nodes/nodeeditor.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/workspace.h"
#include "designer/commands.h"
#include "designer/filenode.h"
#include "designer/funcargnode.h"
#include "designer/funcnode.h"
#include "designer/nodegraph.h"
#include "designer/texturenode.h"
#include "editors/nodes/minishelf.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/core/event.h"
#include "platform/core/log.h"
#include "platform/ui/painter.h"
#include "platform/ui/pen.h"

#include <algorithm>
#include <utility>

using namespace Tempest;
using Designer::NodeGraph;

namespace {

Designer::Point operator-(const Designer::Point& a, const Designer::Point& b) {
  return Designer::Point{a.x - b.x, a.y - b.y};
}

// The frame rectangle f changed by a drag of `d` on `part`, never narrower or lower than 1: a
// frame of no size could never be grabbed again. The edge opposite the dragged one stays.
Designer::Frame resized(Designer::Frame f, uint8_t part, const Designer::Point& d) {
  using H           = NodeGraph::Hit;
  const bool left   = part == H::Left || part == H::TopLeft || part == H::BottomLeft;
  const bool right  = part == H::Right || part == H::TopRight || part == H::BottomRight;
  const bool top    = part == H::Top || part == H::TopLeft || part == H::TopRight;
  const bool bottom = part == H::Bottom || part == H::BottomLeft || part == H::BottomRight;
  // A title drag only moves the frame; the clamping below is for size changes.
  if(part == H::Title) {
    f.x += d.x;
    f.y += d.y;
    return f;
  }
  if(left) {
    // The right edge is kept in r and x is worked out from the clamped width. With x = 10, w = 50
    // and d.x = 70, r is 60, w becomes 1 and x becomes 59, so the frame stops at its right edge
    // instead of being pushed along.
    const int32_t r = f.x + f.w;
    f.w             = std::max(1, f.w - d.x);
    f.x             = r - f.w;
  }
  if(right)
    f.w = std::max(1, f.w + d.x);
  if(top) {
    // As for the left edge: the bottom stays at b, and y follows from the clamped height.
    const int32_t b = f.y + f.h;
    f.h             = std::max(1, f.h - d.y);
    f.y             = b - f.h;
  }
  if(bottom)
    f.h = std::max(1, f.h + d.y);
  return f;
}

}

NodeEditor::NodeEditor() : deleteKey(*this, 0, Event::K_Delete) {
  setFocusPolicy(ClickFocus);
  deleteKey.onActivated.connect([this] { deleteSelection(); });
  if(ItemRegistry* reg = ItemRegistry::instance()) {
    // A graph whose called functions or images are still loading is refreshed again when
    // the loader or a worker delivers, not at every frame.
    deliveredConnection = reg->onResultsDelivered.connectScoped([this] { retryRefresh(); });
    // At once: the graph before is gone when the replacement returns.
    replacedConnection = reg->onDocumentReplaced.connectScoped([this](const ProjectItem& replaced) {
      // The signal reports replacements of other items too; only the one shown here matters.
      if(replaced == item)
        followGraph();
    });
    if(auto* ws = dynamic_cast<Workspace*>(reg))
      loadedConnection = ws->onAssetsLoaded.connectScoped([this] { retryRefresh(); });
  }
}

NodeEditor::~NodeEditor() {
  // The palette's loop returns to a call that sees the editor gone.
  if(shownPalette != nullptr)
    shownPalette->dismiss();
}

// The comparisons use the item bound so far, so they must come before the assignment. For the same
// item with a new load count, followGraph clears what belonged to the old graph; a different item
// only has its load count taken.
void NodeEditor::setGraph(const ProjectItem& it, const PreviewSet* previews) {
  if(!(it == item))
    boundLoads = it.storageRef().documentLoads();
  else if(it.storageRef().documentLoads() != boundLoads)
    followGraph();
  item  = it;
  bound = item.content<NodeGraph>();
  NodeView::setGraph(bound, previews);
}

void NodeEditor::followGraph() {
  // With the load count already taken there is nothing to follow, so the replacement signal and a
  // later setGraph can both lead here and the second call does no harm.
  if(item == ProjectItem() || item.storageRef().documentLoads() == boundLoads)
    return;
  boundLoads = item.storageRef().documentLoads();
  bound      = item.content<NodeGraph>();
  // A row chosen now would go into a graph the palette was not opened on.
  if(shownPalette != nullptr)
    shownPalette->dismiss();
  // Every step, gesture and hover names nodes of the graph that is gone.
  history.clear();
  // With the button still down, later drag events fall into the default case and the release
  // pushes nothing. Clearing lastPressNode keeps a new node at the old address from passing as the
  // second half of a double press.
  gesture       = Idle;
  lastPressNode = nullptr;
  dragCarried.clear();
  dragHit = GraphHit();
  // The view keeps its own copies of the hover and drag hits, with node pointers in them, so they
  // are reset as well as the members here.
  setHover(GraphHit());
  setDragState(GraphHit(), {});
  NodeView::setGraph(bound, nullptr);
  // The repaint asked for below runs refreshGraph, which works this out afresh for the new graph.
  refreshPending       = false;
  shownCallsIntoCycles = callsIntoCycles();
  update();
}

template <class F>
bool NodeEditor::quietly(F&& fn) {
  const auto visitor = [&fn](NodeGraph& g, bool& changed) {
    fn(g);
    // Whatever fn wrote, the visit is told that nothing changed, so WriteIfChanged leaves the
    // revision as it is. Callers that need to know whether something did change keep a flag of
    // their own.
    changed = false;
  };
  return item.visit<NodeGraph>(visitor, ProjectItem::WriteIfChanged) == ProjectItem::Visited;
}

void NodeEditor::applyToGraph(std::unique_ptr<Action::Command<NodeGraph>> command, bool barrier) {
  // The command is moved out of the parameter, so push can run only once. The graphChanged signal
  // goes out after the write visit has returned.
  const auto push = [&](NodeGraph& g) { history.push(g, std::move(command), barrier); };
  item.visit<NodeGraph>(push, ProjectItem::Write);
  graphChanged();
  update();
}

void NodeEditor::applyCommand(std::unique_ptr<Action::Command<NodeGraph>> command) {
  applyToGraph(std::move(command), true);
}

void NodeEditor::undo() {
  item.visit<NodeGraph>([this](NodeGraph& g) { history.undo(g); }, ProjectItem::Write);
  // Undoing or redoing can take away nodes or bring them back, and with them what is selected, so
  // both signals go out.
  graphChanged();
  selectionChanged();
  update();
}

void NodeEditor::redo() {
  item.visit<NodeGraph>([this](NodeGraph& g) { history.redo(g); }, ProjectItem::Write);
  graphChanged();
  selectionChanged();
  update();
}

void NodeEditor::setSaved() { history.markSaved(); }

bool NodeEditor::isModified() const { return history.isModified(); }

void NodeEditor::deleteSelection() {
  if(bound == nullptr)
    return;
  // An empty deletion would still count as an edit and mark the item modified.
  const auto nodes   = bound->selectedNodes();
  // A protected output does not count: with that alone selected and no frame, no command is
  // pushed.
  const bool anyNode = std::any_of(nodes.begin(), nodes.end(), [](auto* n) { return !n->isProtectedOutput(); });
  const bool anyFrame =
      std::any_of(bound->frames.begin(), bound->frames.end(), [](auto& f) { return f.selected != 0; });
  if(!anyNode && !anyFrame)
    return;
  applyCommand(std::make_unique<Designer::CmdDelNode>());
  selectionChanged();
  update();
}

// Unlike the name and property setters further down, the argument setters do not compare with the
// present value: each call pushes a command that stands as its own step.
void NodeEditor::addArgument(const Designer::Argument& argument) {
  applyCommand(std::make_unique<Designer::CmdAddArgument>(argument));
}

void NodeEditor::removeArgument(size_t i) { applyCommand(std::make_unique<Designer::CmdDelArgument>(i)); }

void NodeEditor::setArgumentName(size_t i, const std::string& name) {
  applyCommand(std::make_unique<Designer::CmdNameArgument>(i, name));
}

void NodeEditor::setArgumentType(size_t i, const Designer::Type* type) {
  applyCommand(std::make_unique<Designer::CmdTypeArgument>(i, type));
}

void NodeEditor::setArgumentDefault(size_t i, const Variant& value) {
  applyCommand(std::make_unique<Designer::CmdDefValueArgument>(i, value));
}

void NodeEditor::setArgumentRange(size_t i, const Vec4& min, const Vec4& max) {
  applyCommand(std::make_unique<Designer::CmdMinMaxArgument>(i, min, max));
}

void NodeEditor::setArgumentEnumList(size_t i, const std::vector<std::string>& items) {
  applyCommand(std::make_unique<Designer::CmdEnumListArgument>(i, items));
}

bool NodeEditor::unchanged(bool same, bool barrier) {
  if(!same)
    return false;
  // A field commits its value again when it loses the focus (a tab left, a click elsewhere):
  // that is no edit, and the document stays as saved.
  if(barrier)
    history.closeStep();
  return true;
}

void NodeEditor::setGraphDisplayName(const std::string& text, bool barrier) {
  if(unchanged(bound != nullptr && bound->displayName() == text, barrier))
    return;
  applyToGraph(std::make_unique<Designer::CmdGraphdisplayName>(text), barrier);
}

void NodeEditor::setFrameName(size_t frame, const std::string& text, bool barrier) {
  // The index is tested before the frame is read; without a bound graph or such a frame the value
  // counts as different.
  if(unchanged(bound != nullptr && frame < bound->frames.size() && bound->frames[frame].name == text, barrier))
    return;
  applyToGraph(std::make_unique<Designer::CmdNameFrame>(frame, text), barrier);
}

void NodeEditor::setNodeProperty(Designer::Node* node, const Variant& value, size_t property, bool barrier) {
  if(unchanged(node != nullptr && property < node->properties().size() && node->property(property) == value, barrier))
    return;
  applyToGraph(std::make_unique<Designer::CmdNodeProperty>(node, value, property), barrier);
}

void NodeEditor::addImageNodeAt(const ProjectItem& dropped, const Point& p) {
  std::unique_ptr<Designer::Node> node;
  switch(dropped.kind()) {
  case AssetKind::Image:
    node = std::make_unique<Designer::TextureNode>(dropped);
    break;
  case AssetKind::NodeMaterial:
  case AssetKind::NodeMask:
  case AssetKind::NodeFunction:
    // A graph that calls itself never ends; its node would also read the graph's own name while
    // the graph is being written.
    if(dropped == item)
      return;
    node = std::make_unique<Designer::FuncNode>(dropped);
    break;
  default:
    return;
  }
  // A node's x and y are its centre, so the new node lies centred on the drop point.
  const Designer::Point at = mapToGraph(p);
  node->x                  = at.x;
  node->y                  = at.y;
  applyCommand(std::make_unique<Designer::CmdAddNode>(std::move(node)));
}

// Asks only whether some file node has an item that has not failed, so an item already loaded
// counts too. The answer means something only together with a failed refresh, as refreshGraph uses
// it. Nodes without an item, or with a failed one, have nothing left to wait for.
bool NodeEditor::waitsForSources() const {
  if(bound == nullptr)
    return false;
  for(const auto& n : bound->nodes)
    if(const auto* f = dynamic_cast<const Designer::FileNode*>(n.get()))
      if(f->item != ProjectItem() && !f->item.isFailed())
        return true;
  return false;
}

void NodeEditor::refreshGraph() {
  // Starts as true, so that a graph that is not there to visit does not count as pending.
  bool refreshed = true;
  quietly([&](NodeGraph& g) { refreshed = g.refresh(); });
  refreshPending       = !refreshed && waitsForSources();
  // Taken just before the graph is painted, so retryRefresh compares with what the titles show.
  shownCallsIntoCycles = callsIntoCycles();
}

void NodeEditor::retryRefresh() {
  // A delivered compile may also have found a called graph calling itself, which the call's
  // title shows.
  if(refreshPending || callsIntoCycles() != shownCallsIntoCycles)
    update();
}

size_t NodeEditor::callsIntoCycles() const {
  if(bound == nullptr)
    return 0;
  return size_t(std::count_if(bound->nodes.begin(), bound->nodes.end(), [](const auto& n) {
    return n->kind() == Designer::NodeKind::Function &&
           static_cast<const Designer::FuncNode&>(*n).item.storageRef().inCallCycle();
  }));
}

// A null node stands for a press that hit none. Listeners hear of the selection only when the
// graph reports a change, and only after the visit has ended.
void NodeEditor::selectNode(const Designer::Node* node) {
  bool changed = false;
  quietly([&](NodeGraph& g) { changed = g.selectNode(node); });
  if(changed)
    selectionChanged();
}

void NodeEditor::mouseDownEvent(MouseEvent& e) {
  // The button gives a provisional gesture, which the hit below may replace. The branches for
  // nodes and frames do not ask for the button, so a plain middle or right press on a node drags
  // it instead of panning.
  if(e.button == ButtonLeft)
    gesture = LeftPressed;
  else if(e.button == ButtonMid)
    gesture = MiddlePressed;
  else if(e.button == ButtonRight)
    gesture = RightPressed;
  if(bound == nullptr)
    return;

  pressPoint = lastPoint = mapToGraph(e.pos());
  GraphHit hit           = bound->hitTest(pressPoint);

  const uint64_t t = Application::tickCount();
  // The second press must come less than 1000 ms after the first and hit the same node: presses at
  // 5000 and 5400 make a pair, presses at 5000 and 6000 do not.
  if(e.button == ButtonLeft && t - lastPressTime < DoublePressMs && lastPressNode != nullptr &&
     hit.node == lastPressNode)
    gesture = DoublePress;
  lastPressTime = t;
  lastPressNode = hit.node;

  if(gesture == DoublePress) {
    lastPressTime = 0; // a third press starts over
    bool changed  = false;
    quietly([&](NodeGraph& g) {
      Designer::Node* under = g.hitTest(pressPoint).node;
      // A double press on the node that is already current leaves none current.
      changed               = g.setCurrent(under == g.current ? nullptr : under);
    });
    if(changed)
      selectionChanged();
  } else if(hit.node != nullptr && e.modifier == 0) {
    // Reached only without a modifier. An Alt press on a pin therefore stays LeftPressed, which is
    // what mouseUpEvent looks for when it removes a link.
    dragHit.node = hit.node;
    gesture      = Moving;
    if(hit.input != -1 || hit.output != -1) {
      gesture        = Wiring;
      dragHit.input  = hit.input;
      dragHit.output = hit.output;
    } else if(hit.node->selected == 0) {
      // A node already selected keeps the selection as it is, so that dragging one of several
      // selected nodes moves them all.
      selectNode(hit.node);
    }
  } else if(hit.frame != nullptr) {
    dragHit.frame = hit.frame;
    dragHit.part  = hit.part;
    // The body leaves out the title bar, which is drawn above y. Nodes that overlap the body even
    // partly are carried, and the list is fixed at the press: nodes the frame passes over later
    // are not picked up.
    const Designer::Rect body{hit.frame->x, hit.frame->y, hit.frame->w, hit.frame->h};
    dragCarried.clear();
    for(const auto& n : bound->nodes)
      if(overlaps(n->rect(), body))
        dragCarried.push_back(n.get());
    // The drag is worked out from this copy each time, and the release restores the frame from it.
    frameAtPress     = *hit.frame;
    frameDragApplied = Designer::Point{};
    gesture          = Moving;
    if(hit.frame->selected == 0) {
      bool changed = false;
      quietly([&](NodeGraph& g) { changed = g.selectFrame(hit.frame); });
      if(changed)
        selectionChanged();
    }
  } else {
    selectNode(nullptr);
  }
  setDragState(dragHit, dragCarried);
}

void NodeEditor::mouseMoveEvent(MouseEvent& e) {
  if(bound == nullptr)
    return;
  setHover(bound->hitTest(mapToGraph(e.pos())));
}

void NodeEditor::dragFrameTo(NodeGraph& g, const Designer::Point& total) {
  const int64_t i = g.frameIndex(dragHit.frame);
  if(i < 0)
    return;
  // Starting from the press keeps the clamping reversible. A right edge with w = 50 dragged by -80
  // gives 1, and back at -20 it gives 30; adding up steps would give 1 + 60 = 61.
  const Designer::Frame f      = resized(frameAtPress, dragHit.part, total);
  Designer::Frame&      target = g.frames[size_t(i)];
  target.x                     = f.x;
  target.y                     = f.y;
  target.w                     = f.w;
  target.h                     = f.h;
  if(dragHit.part == GraphHit::Title) {
    // The carried nodes have no saved positions, so they move by the difference from what was
    // already applied: 30 after 20 moves them by 10. A total of zero then moves them back by all
    // that was applied.
    const Designer::Point step = total - frameDragApplied;
    for(Designer::Node* n : dragCarried) {
      n->x += step.x;
      n->y += step.y;
    }
  }
  frameDragApplied = total;
}

void NodeEditor::mouseDragEvent(MouseEvent& e) {
  if(bound == nullptr)
    return;
  const Designer::Point previous = lastPoint;
  lastPoint                      = mapToGraph(e.pos());
  setHover(bound->hitTest(lastPoint));

  switch(gesture) {
  case Moving: {
    const Designer::Point d = lastPoint - previous;
    if(dragHit.node != nullptr)
      quietly([&](NodeGraph& g) { g.moveSelection(d.x, d.y); });
    else if(dragHit.frame != nullptr)
      quietly([&](NodeGraph& g) { dragFrameTo(g, lastPoint - pressPoint); });
    break;
  }
  case LeftPressed:
    // The band starts at the first drag point, not at the press, so its first size is zero.
    bandOrigin = lastPoint;
    gesture    = RubberBand;
    [[fallthrough]];
  case RubberBand: {
    // The size is signed: a drag from (100, 100) to (60, 130) gives -40 by 30.
    bandSize     = lastPoint - bandOrigin;
    bool changed = false;
    quietly([&](NodeGraph& g) {
      changed = g.selectInRect(Designer::Rect{bandOrigin.x, bandOrigin.y, bandSize.x, bandSize.y});
    });
    if(changed)
      selectionChanged();
    break;
  }
  case MiddlePressed:
  case RightPressed:
    // Once panning, the release no longer finds RightPressed, so the palette opens only after a
    // right press without a drag.
    gesture = Panning;
    [[fallthrough]];
  case Panning: {
    const Designer::Point d = lastPoint - previous;
    // The distance is in graph units and the pan in widget pixels, hence the factor: 5 units at a
    // zoom of 2 are 10 pixels.
    setPan(Point{pan().x + int(float(d.x) * zoom()), pan().y + int(float(d.y) * zoom())});
    // The new pan changes which graph point lies under the mouse. Without mapping again, the next
    // step would count this pan as mouse movement.
    lastPoint = mapToGraph(e.pos());
    break;
  }
  default:
    break;
  }
  update();
}

void NodeEditor::mouseUpEvent(MouseEvent& e) {
  if(bound == nullptr) {
    endDrag();
    return;
  }
  lastPoint = mapToGraph(e.pos());

  if(gesture == LeftPressed) {
    const GraphHit hit = bound->hitTest(lastPoint);
    // Still LeftPressed means no drag took place: an Alt click on a pin removes the link there.
    if((e.modifier & Event::M_Alt) != 0 && hit.node != nullptr && (hit.input != -1 || hit.output != -1))
      applyCommand(std::make_unique<Designer::CmdDelConn>(hit.node, hit.input, hit.output));
  } else if(gesture == RightPressed && e.button == ButtonRight) {
    // The palette runs its own event loop, in which the editor may be destroyed. No member may be
    // touched afterwards until this has been checked.
    const WidgetRef alive(this);
    execAddNodeMenu(e.pos());
    if(!alive)
      return;
  } else if(gesture == Moving && !(lastPoint == pressPoint)) {
    const Designer::Point d = lastPoint - pressPoint;
    if(dragHit.node != nullptr) {
      // The nodes already moved with the mouse. The command makes the move itself, so the preview
      // is undone first, or the distance would count twice.
      quietly([&](NodeGraph& g) { g.moveSelection(-d.x, -d.y); });
      applyCommand(std::make_unique<Designer::CmdMoveNode>(d.x, d.y, bound->selectedNodes()));
    } else if(dragHit.frame != nullptr) {
      const int64_t i = bound->frameIndex(dragHit.frame);
      if(i >= 0) {
        // Copied before the next line puts the frame back as it was at the press; the command
        // needs the dragged rectangle.
        const Designer::Frame r = *dragHit.frame;
        quietly([&](NodeGraph& g) { dragFrameTo(g, Designer::Point{}); });
        if(dragHit.part == GraphHit::Title)
          applyCommand(std::make_unique<Designer::CmdMoveFrame>(size_t(i), r.x, r.y, dragCarried));
        else
          applyCommand(std::make_unique<Designer::CmdResizeFrame>(size_t(i), r.x, r.y, r.w, r.h));
      }
    }
  } else if(gesture == Wiring) {
    GraphHit hit = bound->hitTest(lastPoint);
    if(hit.node == nullptr) {
      // A wire dropped on empty space opens the palette, and the node chosen there is linked by
      // its first port on the other side: output 0 for a wire from an input, input 0 for a wire
      // from an output.
      const bool fromInput = dragHit.input != -1;
      // The popup's own loop may deliver events: keep the wire's start.
      const GraphHit  start = dragHit;
      const uint32_t  loads = item.storageRef().documentLoads();
      const WidgetRef alive(this);
      Designer::Node* added = execAddNodeMenu(e.pos());
      if(!alive)
        return;
      // The wire started on a node of the graph that was read again meanwhile: it is gone.
      if(item.storageRef().documentLoads() != loads) {
        endDrag();
        return;
      }
      dragHit = start;
      if(added != nullptr && fromInput && !added->outputs().empty()) {
        hit.node   = added;
        hit.output = 0;
      } else if(added != nullptr && !fromInput && !added->inputs().empty()) {
        hit.node  = added;
        hit.input = 0;
      }
    }
    if(hit.node != nullptr) {
      // The command takes the output side first and the input side second, whichever end the drag
      // started from. Two inputs or two outputs match neither branch and make no link.
      if(dragHit.input != -1 && hit.output != -1)
        applyCommand(
            std::make_unique<Designer::CmdAddConn>(hit.node, size_t(hit.output), dragHit.node, size_t(dragHit.input)));
      else if(dragHit.output != -1 && hit.input != -1)
        applyCommand(
            std::make_unique<Designer::CmdAddConn>(dragHit.node, size_t(dragHit.output), hit.node, size_t(hit.input)));
    }
  }
  endDrag();
}

void NodeEditor::endDrag() {
  // Both the hit here and the copy in the view are cleared, so that no node pointer outlives the
  // gesture and the cursor and pins go back to normal.
  dragHit = GraphHit();
  dragCarried.clear();
  setDragState(dragHit, dragCarried);
  gesture = Idle;
  update();
}

void NodeEditor::mouseWheelEvent(MouseEvent& e) {
  if(bound == nullptr)
    return;
  zoomAt(e.delta > 0 ? zoomStep() + 1 : zoomStep() - 1, e.pos());
}

Designer::Node* NodeEditor::execAddNodeMenu(const Point& p) {
  // A palette still open blocks a second one, which its own event loop could otherwise ask for.
  if(shownPalette != nullptr || item.content<NodeGraph>() == nullptr)
    return nullptr;
  // The graph point where the node goes: the popup's loop may deliver other mouse events.
  const Designer::Point at    = lastPoint;
  const uint32_t        loads = item.storageRef().documentLoads();
  auto                  shelf = std::make_unique<MiniShelf>();
  const WidgetRef       alive(this);
  shownPalette = shelf.get();
  shelf->exec(item.content<NodeGraph>(), mapToRoot(p));
  // The editor's destructor has dismissed the palette by then. The shelf is owned by this call,
  // not by the editor, so it is still valid here, but shownPalette is not.
  if(!alive)
    return nullptr;
  shownPalette = nullptr;
  // The loop delivers what the workers read: a graph read again from its file meanwhile is not
  // the one the palette listed, and its indices name other arguments.
  NodeGraph* const g = item.content<NodeGraph>();
  if(g == nullptr || g != bound || item.storageRef().documentLoads() != loads)
    return nullptr;

  std::unique_ptr<Designer::Node> node;
  // The code is one of three special values or else a node kind.
  const uint16_t                  code = shelf->resultCode();
  if(code == MiniShelf::ArgumentOp) {
    if(shelf->chosenArgument() >= g->arguments.size())
      return nullptr;
    node = std::make_unique<Designer::FuncArgNode>(shelf->chosenArgument());
  } else if(code == MiniShelf::PresetOp) {
    if(shelf->chosenItem() == ProjectItem()) {
      Log::e("node palette: the preset graph is missing from the standard library");
      return nullptr;
    }
    node = std::make_unique<Designer::FuncNode>(shelf->chosenItem());
  } else if(code != MiniShelf::FrameOp) {
    node = Designer::Node::createByKind(Designer::NodeKind(code));
  } else if(shelf->frameChosen()) {
    Designer::Frame f;
    f.name = "Frame";
    f.x    = at.x;
    f.y    = at.y;
    f.w    = NewFrameSize;
    f.h    = NewFrameSize;
    applyCommand(std::make_unique<Designer::CmdAddFrame>(f));
    // A frame is no node: null tells the caller that there is nothing to connect a wire to.
    return nullptr;
  }
  // Also null when the frame entry came back without a frame chosen.
  if(node == nullptr)
    return nullptr;
  node->x               = at.x;
  node->y               = at.y;
  Designer::Node* added = node.get();
  applyCommand(std::make_unique<Designer::CmdAddNode>(std::move(node)));
  // The node now belongs to the graph, and listeners have run since, so it is looked up by address
  // before it is used. The refresh is quiet because it is no edit of its own.
  if(bound != nullptr && bound->indexOf(added) >= 0)
    quietly([&](NodeGraph& gr) { added->refresh(gr); });
  return added;
}

void NodeEditor::paintGraph(Painter& p, NodeGraph& g) {
  // The graph comes first, so that the wire or the band lies on top of it.
  NodeView::paintGraph(p, g);
  if(gesture == Wiring && dragHit.node != nullptr) {
    p.setPen(Pen(Resources::palette[Resources::Text], BlendMode::Alpha, 1.f));
    const Designer::Point a = dragHit.input != -1 ? inputAnchor(*dragHit.node, size_t(dragHit.input))
                                                  : outputAnchor(*dragHit.node, size_t(dragHit.output));
    p.drawLine(a.x, a.y, lastPoint.x, lastPoint.y);
  } else if(gesture == RubberBand) {
    p.setPen(Pen(Resources::palette[Resources::RubberBand], BlendMode::Alpha, 1.f));
    const int x0 = bandOrigin.x, y0 = bandOrigin.y, x1 = bandOrigin.x + bandSize.x, y1 = bandOrigin.y + bandSize.y;
    p.drawLine(x0, y0, x1, y0);
    p.drawLine(x0, y1, x1, y1);
    p.drawLine(x0, y0, x0, y1);
    p.drawLine(x1, y0, x1, y1);
  }
}
