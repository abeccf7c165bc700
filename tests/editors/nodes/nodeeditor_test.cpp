/*
 * Drives a NodeEditor with simulated mouse, wheel and key input and checks what reaches its graph.
 * at() turns a graph position into the matching window point, so the cases are written in graph
 * units; a node's x and y are its centre, a frame's the top-left corner of its body. The checks
 * combine the graph with the modified flag, the revision and two signal counters: a finished edit
 * is one step that one undo takes back, whereas selecting and live moves push nothing. Gestures
 * that open the palette wait in its loop, so their ModalScript must be built first.
 */
#include "editors/nodes/minishelf.h"
#include "editors/nodes/nodeeditor.h"
#include "graphfixture.h"
#include "tests/app/outsidewrite.h"

#include "designer/argument.h"
#include "designer/funcnode.h"
#include "designer/texturenode.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using NodesTest::EditorFixture;
using Tempest::Point;

class NodeGestures : public EditorFixture {
  protected:
    // A node with a thumbnail: 100 wide, at least 122 high, one input and one output.
    Node& levels(int x, int y) { return addNode(NodeKind::Levels, x, y); }

    // Pin rectangles are relative to the node's top-left corner, so the pin's centre is that
    // corner plus the offset plus half the size, mapped to the window.
    static Point inputPin(const Node& n, size_t i) {
      const Rect r = n.inputPinRect(i);
      return at(n.topLeft().x + r.x + r.w / 2, n.topLeft().y + r.y + r.h / 2);
    }
    static Point outputPin(const Node& n, size_t i) {
      const Rect r = n.outputPinRect(i);
      return at(n.topLeft().x + r.x + r.w / 2, n.topLeft().y + r.y + r.h / 2);
    }

    // The palette while it is shown.
    MiniShelf& shownPalette() {
      // The palette is taken as the first widget of the topmost overlay, so this works only from a
      // script while the palette is open. If something else is on top, the reference cast throws
      // std::bad_cast.
      auto& overlay = ui.window.overlay(ui.window.overlaysCount() - 1);
      return dynamic_cast<MiniShelf&>(overlay.widget(0));
    }
};

TEST_F(NodeGestures, AClickOnANodeSelectsItAndPushesNothing) {
  Node& a           = levels(0, 0);
  Node& b           = levels(200, 0);
  b.selected        = 1;
  const int32_t rev = revision();

  ui.input.click(at(0, 0));

  EXPECT_EQ(a.selected, 1);
  EXPECT_EQ(b.selected, 0);
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(revision(), rev);
  EXPECT_EQ(graphChanges, 0);
  // Two nodes change their flag here, yet listeners hear of a single selection change.
  EXPECT_EQ(selectionChanges, 1);
}

TEST_F(NodeGestures, DraggingOneOfSeveralSelectedNodesIsOneMoveOfAll) {
  std::vector<Node*> nodes = {&levels(-200, 0), &levels(0, 0), &levels(200, 0)};
  for(Node* n : nodes)
    n->selected = 1;
  const int32_t rev = revision();

  ui.input.drag(at(0, 0), at(30, -10), 5);

  for(size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->x, -200 + 200 * int(i) + 30);
    EXPECT_EQ(nodes[i]->y, -10);
  }
  EXPECT_TRUE(editor->isModified());
  EXPECT_EQ(revision(), rev + 1) << "the live move must not advance the revision, the push once";
  EXPECT_EQ(graphChanges, 1);

  editor->undo();
  for(size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->x, -200 + 200 * int(i));
    EXPECT_EQ(nodes[i]->y, 0);
  }
  EXPECT_FALSE(editor->isModified());
}

TEST_F(NodeGestures, DraggingAnUnselectedNodeSelectsItAloneFirst) {
  Node& a    = levels(0, 0);
  Node& b    = levels(200, 0);
  b.selected = 1;

  ui.input.drag(at(0, 0), at(0, 40), 2);

  EXPECT_EQ(a.y, 40);
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(a.selected, 1);
  EXPECT_EQ(b.selected, 0);
}

TEST_F(NodeGestures, ATitleBarDragCarriesTheNodesOnTheFrameBodyAsOneMove) {
  Frame& f = addFrame(-300, -100, 400, 300);
  // On the body, and one that only touches the title bar.
  Node& inside        = levels(-150, 20);
  // The node is created first and placed afterwards because its height is needed: y is the centre,
  // so it has to lie half a height above f.y. Touching the body from outside is not enough to be
  // carried.
  Node& onBar         = addNode(NodeKind::Vec1, -260, 0);
  onBar.y             = f.y - onBar.size().h / 2; // its bottom edge on the body's top edge
  const Point   inBar = at(50, f.y - 15);
  const int32_t rev   = revision();

  // At the starting zoom one pixel is one graph unit, so moving by (25, 15) takes the frame from
  // (-300, -100) to (-275, -85) and the inner node from (-150, 20) to (-125, 35).
  ui.input.drag(inBar, Point(inBar.x + 25, inBar.y + 15), 3);

  EXPECT_EQ(f.x, -275);
  EXPECT_EQ(f.y, -85);
  EXPECT_EQ(inside.x, -125);
  EXPECT_EQ(inside.y, 35);
  EXPECT_EQ(onBar.x, -260);
  EXPECT_EQ(revision(), rev + 1);

  editor->undo();
  EXPECT_EQ(f.x, -300);
  EXPECT_EQ(f.y, -100);
  EXPECT_EQ(inside.x, -150);
  EXPECT_EQ(inside.y, 20);
  EXPECT_FALSE(editor->isModified());
}

// The edge opposite the grabbed one stays put. Pulling the left edge 300 to the right would carry
// it past the right edge at 100, so x stops at 99 with a width of 1 and x + w is still 100. The
// last unit inside the frame is 99, hence the grabs there, and the top edge is taken at y = -130
// because the title bar stands 30 units above the body.
TEST_F(NodeGestures, EdgeAndCornerDragsResizeTheFrameAsOneStepAndNeverBelowOneUnit) {
  struct Case {
      const char* what;
      Point       grab; // graph point on the frame (-100, -100, 200 x 200)
      Point       by;
      Rect        expected;
  };
  const Case cases[] = {
      {"right edge", {99, 0}, {40, 0}, {-100, -100, 240, 200}},
      {"left edge", {-100, 0}, {-30, 0}, {-130, -100, 230, 200}},
      {"bottom edge", {0, 99}, {0, 20}, {-100, -100, 200, 220}},
      {"top edge", {0, -130}, {0, 20}, {-100, -80, 200, 180}},
      {"bottom-right corner", {99, 99}, {10, 20}, {-100, -100, 210, 220}},
      {"top-left corner", {-100, -130}, {-10, -20}, {-110, -120, 210, 220}},
      {"left edge past the right one", {-100, 0}, {300, 0}, {99, -100, 1, 200}},
      {"top edge past the bottom", {0, -130}, {0, 500}, {-100, 99, 200, 1}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    graph().frames.clear();
    Frame& f = addFrame(-100, -100, 200, 200);
    ui.input.drag(at(c.grab.x, c.grab.y), at(c.grab.x + c.by.x, c.grab.y + c.by.y), 4);
    EXPECT_EQ((Rect{f.x, f.y, f.w, f.h}), c.expected);
    EXPECT_TRUE(editor->isModified());
    editor->undo();
    EXPECT_EQ((Rect{f.x, f.y, f.w, f.h}), (Rect{-100, -100, 200, 200}));
    EXPECT_FALSE(editor->isModified());
  }
}

TEST_F(NodeGestures, AFrameShrunkToItsLimitCanStillBeGrabbed) {
  Frame& f = addFrame(-100, -100, 200, 200);
  ui.input.drag(at(99, 0), at(-400, 0), 4);
  ASSERT_EQ(f.w, 1);
  // The frame is now a single unit wide at x = -100. A press at -99, one unit beyond it, still
  // takes hold, and of its left edge: the pointer travels -51, so x goes from -100 to -151 and w
  // from 1 to 52, while the right edge stays at -99.
  ui.input.drag(at(-99, 0), at(-150, 0), 2);
  EXPECT_EQ(f.x, -151);
  EXPECT_EQ(f.w, 52);
}

// The selection is worked out anew from the band's rectangle at each move, so nodes can enter and
// leave it during one drag, and an earlier selection is gone from the start. In the last move the
// band spans x from 120 to 150 and y from -100 to 0, which touches b but not a.
TEST_F(NodeGestures, ARubberBandStartsAtTheFirstDragPoint) {
  Node& a    = levels(-150, 0);
  Node& b    = levels(150, 0);
  a.selected = 1;

  // Pressed on empty canvas; the first drag lands on b: a band of no size selects nothing.
  ui.input.press(at(0, -200));
  ui.input.move(at(150, 0));
  EXPECT_EQ(editor->mode(), NodeEditor::RubberBand);
  EXPECT_EQ(a.selected, 0);
  EXPECT_EQ(b.selected, 0);
  // From there over to a: both.
  ui.input.move(at(-150, 10));
  EXPECT_EQ(a.selected, 1);
  EXPECT_EQ(b.selected, 1);
  // Back up toward the press point: the band still starts at b, so a drops out.
  ui.input.move(at(120, -100));
  EXPECT_EQ(a.selected, 0);
  EXPECT_EQ(b.selected, 1);
  ui.input.release(at(120, -100));
  EXPECT_FALSE(editor->isModified());
}

// The band starts at (20, 20) and ends at (60, 60), while the node covers x from -50 to 50.
// Overlapping one corner is enough to select a node; the band need not enclose it.
TEST_F(NodeGestures, AModifierHeldAtThePressDrawsABandInsteadOfMovingTheNode) {
  Node& a = levels(0, 0);
  for(const uint8_t modifier : {Tempest::Event::M_Shift, Tempest::Event::M_Ctrl, Tempest::Event::M_Alt}) {
    SCOPED_TRACE(int(modifier));
    ui.input.press(at(0, 0), Tempest::ButtonLeft, modifier);
    ui.input.move(at(20, 20), modifier);
    EXPECT_EQ(editor->mode(), NodeEditor::RubberBand);
    ui.input.move(at(60, 60), modifier);
    ui.input.release(at(60, 60), Tempest::ButtonLeft, modifier);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.selected, 1);
  }
  EXPECT_FALSE(editor->isModified());
}

TEST_F(NodeGestures, MiddleAndRightDragsPanByTheZoomedStep) {
  for(const Tempest::MouseButton b : {Tempest::ButtonMid, Tempest::ButtonRight}) {
    SCOPED_TRACE(int(b));
    editor->setPan(Point(0, 0));
    editor->zoomAt(3, Point(400, 300));
    const Point           from(500, 350), to(521, 362);
    const Point           before = editor->pan();
    // This must be computed before the press, since panning changes what mapToGraph() returns. The
    // expected pan is the graph distance multiplied by the zoom and cut to a whole number, so it
    // need not equal the 21 x 12 pixels the pointer moved.
    const Designer::Point d{editor->mapToGraph(to).x - editor->mapToGraph(from).x,
                            editor->mapToGraph(to).y - editor->mapToGraph(from).y};
    ui.input.press(from, b);
    ui.input.move(to);
    EXPECT_EQ(editor->mode(), NodeEditor::Panning);
    EXPECT_EQ(editor->pan().x, before.x + int(float(d.x) * editor->zoom()));
    EXPECT_EQ(editor->pan().y, before.y + int(float(d.y) * editor->zoom()));
    ui.input.release(to, b);
    EXPECT_TRUE(graph().frames.empty()) << "a right drag is no right click";
  }
}

TEST_F(NodeGestures, TwoPressesWithinASecondMakeTheNodeCurrent) {
  struct Case {
      uint64_t apart;
      bool     current;
  };
  // The limit is exclusive: 999 ms apart is a pair, 1000 ms apart is two single clicks.
  for(const Case c : {Case{999, true}, Case{1000, false}}) {
    SCOPED_TRACE(c.apart);
    graph().current = nullptr;
    Node& n         = levels(0, 0);
    ui.input.setStepMs(c.apart);
    ui.input.click(at(0, 0));
    ui.input.click(at(0, 0));
    EXPECT_EQ(graph().current == &n, c.current);
    // The second press uses up the first. If the third could pair with the second, presses two,
    // three and four would switch the node on, off and on again, and the check for nullptr would
    // fail.
    if(c.current) {
      // Two more toggle it back.
      ui.input.click(at(0, 0));
      ui.input.click(at(0, 0));
      EXPECT_EQ(graph().current, nullptr);
    }
    graph().nodes.clear();
    ui.input.setStepMs(1000);
  }
  EXPECT_FALSE(editor->isModified());
}

// An Alt click on an input cuts the link that ends there; on an output it cuts the links that
// start there, here both. On the node's body it leaves the links alone and only clears the
// selection.
TEST_F(NodeGestures, AltClicksOnPinsRemoveTheirLinks) {
  Node& src  = levels(-300, 0);
  Node& dst1 = levels(0, -150);
  Node& dst2 = levels(0, 150);
  ASSERT_TRUE(graph().addConnection(&src, 0, &dst1, 0));
  ASSERT_TRUE(graph().addConnection(&src, 0, &dst2, 0));
  const uint8_t alt = Tempest::Event::M_Alt;

  ui.input.click(inputPin(dst1, 0), Tempest::ButtonLeft, alt);
  ASSERT_EQ(graph().connections.size(), 1u);
  EXPECT_EQ(graph().connections[0].consumer, uint64_t(graph().indexOf(&dst2)));

  editor->undo();
  ASSERT_EQ(graph().connections.size(), 2u);
  ui.input.click(outputPin(src, 0), Tempest::ButtonLeft, alt);
  EXPECT_TRUE(graph().connections.empty());

  editor->undo();
  src.selected = 1;
  ui.input.click(at(src.x, src.y), Tempest::ButtonLeft, alt);
  EXPECT_EQ(graph().connections.size(), 2u);
  EXPECT_EQ(src.selected, 0);
  EXPECT_TRUE(graph().selectedNodes().empty());
}

// The wire may be started from either end. Connections refer to nodes by their index in the graph,
// so a, added first, is producer 0 and b is consumer 1.
TEST_F(NodeGestures, AWireToAnOutputOrInputConnectsIt) {
  Node& a = levels(-200, 0);
  Node& b = levels(200, 0);
  ui.input.drag(outputPin(a, 0), inputPin(b, 0), 3);
  ASSERT_EQ(graph().connections.size(), 1u);
  EXPECT_EQ(graph().connections[0].producer, 0u);
  EXPECT_EQ(graph().connections[0].consumer, 1u);

  editor->undo();
  ui.input.drag(inputPin(b, 0), outputPin(a, 0), 3);
  EXPECT_EQ(graph().connections.size(), 1u);
  editor->undo();
  // Onto a body, or input onto input: nothing.
  ui.input.drag(outputPin(a, 0), at(b.x, b.y), 3);
  ui.input.drag(inputPin(a, 0), inputPin(b, 0), 3);
  EXPECT_TRUE(graph().connections.empty());
}

// The release opens the palette, and Enter takes the first match for "noise", which is "Perlin
// noise". Since the wire came from an input, the new node becomes the producer: it is added at the
// drop point as index 1, and its output 0 feeds input 0 of b.
TEST_F(NodeGestures, AWireFromAnInputDroppedOnEmptyCanvasAddsTheChosenNodeConnected) {
  Node&                  b = levels(200, 0);
  ZorvaTest::ModalScript script({[&] {
    ui.input.type("noise");
    ui.input.key(Tempest::Event::K_Return);
  }});
  ui.input.drag(inputPin(b, 0), at(-100, 40), 3);

  EXPECT_EQ(script.started(), 1u);
  ASSERT_EQ(graph().nodes.size(), 2u);
  const Node& added = *graph().nodes[1];
  EXPECT_EQ(added.kind(), NodeKind::Perlin);
  EXPECT_EQ(added.x, -100);
  EXPECT_EQ(added.y, 40);
  ASSERT_EQ(graph().connections.size(), 1u);
  EXPECT_EQ(graph().connections[0].producer, 1u);
  EXPECT_EQ(graph().connections[0].prodSlot, 0u);
  EXPECT_EQ(graph().connections[0].consumer, 0u);
  EXPECT_EQ(graph().connections[0].consSlot, 0u);
}

// Choosing the frame adds it and lets go of the wire. The scripts live in separate blocks so that
// the first has ended before the second waits for a palette; started() shows that the second drop
// did open one.
TEST_F(NodeGestures, AWireDroppedOnAFrameChoiceOrADismissedPaletteAddsNoLink) {
  Node& b = levels(200, 0);
  {
    ZorvaTest::ModalScript script({[&] { ui.input.key(Tempest::Event::K_Return); }});
    ui.input.drag(inputPin(b, 0), at(-100, 40), 3);
    EXPECT_EQ(graph().frames.size(), 1u);
  }
  {
    // A press away from the palette, which opens at the release point.
    ZorvaTest::ModalScript script({[&] { ui.input.click(Point(5, 5)); }});
    ui.input.drag(inputPin(b, 0), at(-100, 40), 3);
    EXPECT_EQ(script.started(), 1u);
  }
  EXPECT_EQ(graph().nodes.size(), 1u);
  EXPECT_TRUE(graph().connections.empty());
}

// The palette opens at the click in window coordinates, whereas the frame is stored in graph units
// at (-50, 70). A new frame is 200 x 200 and comes unselected.
TEST_F(NodeGestures, ARightClickThenFrameAddsAFrameAtTheClick) {
  Point                  shownAt;
  ZorvaTest::ModalScript script({[&] {
    MiniShelf& palette = shownPalette();
    shownAt            = palette.pos();
    EXPECT_EQ(palette.delegate().visibleRows().front().title, "Frame");
    ui.input.click(palette.list().row(0).mapToRoot(Point(10, 5)));
  }});
  ui.input.click(at(-50, 70), Tempest::ButtonRight);

  EXPECT_EQ(shownAt, at(-50, 70));
  ASSERT_EQ(graph().frames.size(), 1u);
  const Frame& f = graph().frames[0];
  EXPECT_EQ(f.name, "Frame");
  EXPECT_EQ((Rect{f.x, f.y, f.w, f.h}), (Rect{-50, 70, 200, 200}));
  EXPECT_EQ(f.selected, 0);
  editor->undo();
  EXPECT_TRUE(graph().frames.empty());
}

// The palette's loop delivers what the loader read: a graph written over the file from outside
// replaces the one the palette opened on. Nothing of the graph before may be read or wired then,
// and the row picked afterwards adds nothing to the graph that came in its place.
TEST_F(NodeGestures, AGraphReadAgainWhileThePaletteIsOpenGetsNothingOfIt) {
  struct Case {
      const char* gesture;
      bool        wire;
  };
  const Case cases[] = {{"right click", false}, {"wire dropped on the canvas", true}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.gesture);
    graph().nodes.clear();
    graph().arguments             = {Designer::Argument()};
    graph().arguments[0].name     = "height";
    Node&             b           = levels(200, 0);
    const size_t      overlays    = ui.window.overlaysCount();
    const std::string replacement = R"({"nodes": [{"type": "pbr_out", "x": 10, "y": 20}]})";

    ZorvaTest::ModalScript script({[&] {
      // The point is worked out while the first row still exists, since typing a filter changes
      // the rows of the list.
      const Point firstRow = shownPalette().list().row(0).mapToRoot(Point(20, 5));
      // Written over from outside and read again, as the loader delivers it.
      writeOutside(item, replacement);
      NodesTest::deliverGraph(item, replacement);
      ui.input.type("pe");
      ui.input.click(firstRow);
    }});
    // b belongs to the graph that is about to be replaced. Its pin position is computed before the
    // drag begins, and the checks below go through graph() and leave b alone.
    if(c.wire)
      ui.input.drag(inputPin(b, 0), at(-100, 40), 3);
    else
      ui.input.click(at(-100, 40), Tempest::ButtonRight);

    EXPECT_EQ(script.started(), 1u);
    EXPECT_EQ(ui.window.overlaysCount(), overlays) << "the palette stays open";
    // The editor must now show the graph the item holds, recognisable by its single PbrOut node
    // where the old one had a Levels node. The history has to be empty too: a step from before
    // would act on a graph that is gone.
    ASSERT_EQ(editor->graph(), item.content<NodeGraph>()) << "the editor follows the graph read";
    ASSERT_EQ(graph().nodes.size(), 1u);
    EXPECT_EQ(graph().nodes[0]->kind(), NodeKind::PbrOut);
    EXPECT_TRUE(graph().connections.empty());
    EXPECT_FALSE(editor->isModified());
    EXPECT_FALSE(editor->canUndo());
  }
}

TEST_F(NodeGestures, APresetMissingFromTheLibraryAddsNothing) {
  // The only project here is not the standard library: "nodes/blur.nmat" is not in it.
  ZorvaTest::ModalScript script({[&] {
    ui.input.type("blur");
    ui.input.key(Tempest::Event::K_Return);
  }});
  ui.input.click(at(0, 0), Tempest::ButtonRight);
  // The counter proves that the palette did open, so the empty graph results from the preset not
  // being found and not from a click that did nothing.
  EXPECT_EQ(script.started(), 1u);
  EXPECT_TRUE(graph().nodes.empty());
  EXPECT_FALSE(editor->isModified());
}

TEST_F(NodeGestures, DeletePushesARemovalOnlyWhenSomethingIsSelected) {
  Node& a = levels(0, 0);
  levels(200, 0);
  ui.input.click(at(0, 300)); // focus, on empty canvas
  // Delete with an empty selection must not push a step, or the graph would count as modified with
  // nothing changed.
  const int32_t rev = revision();

  ui.input.key(Tempest::Event::K_Delete);
  EXPECT_EQ(graph().nodes.size(), 2u);
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(revision(), rev);

  // The material's output is never deleted: selected alone, it is nothing to delete either.
  Node& out    = addNode(NodeKind::PbrOut, -300, 0);
  out.selected = 1;
  ui.input.key(Tempest::Event::K_Delete);
  EXPECT_EQ(graph().nodes.size(), 3u);
  EXPECT_FALSE(editor->isModified());
  out.selected = 0;

  a.selected = 1;
  ui.input.key(Tempest::Event::K_Delete);
  EXPECT_EQ(graph().nodes.size(), 2u);
  EXPECT_TRUE(editor->isModified());
  editor->undo();
  EXPECT_EQ(graph().nodes.size(), 3u);
}

TEST_F(NodeGestures, TheWheelZoomsAboutThePointer) {
  ui.input.wheel(Point(400, 300), 1);
  EXPECT_EQ(editor->zoomStep(), 1);
  ui.input.wheel(Point(400, 300), -1);
  ui.input.wheel(Point(400, 300), -1);
  EXPECT_EQ(editor->zoomStep(), -1);
}

// Listeners are told even when there was nothing to undo, so a test that counts signals has to
// allow for each undo() and redo() call.
TEST_F(NodeGestures, UndoAndRedoOnAnEmptyHistoryStillSignal) {
  editor->undo();
  EXPECT_EQ(graphChanges, 1);
  EXPECT_EQ(selectionChanges, 1);
  editor->redo();
  EXPECT_EQ(graphChanges, 2);
  EXPECT_EQ(selectionChanges, 2);
}

// Without the barrier the second name joins the step of the first, so a single undo goes back to
// the empty name and not to "a".
TEST_F(NodeGestures, ADisplayNameTypedWithoutBarrierIsOneStep) {
  editor->setGraphDisplayName("a", false);
  editor->setGraphDisplayName("ab", false);
  EXPECT_EQ(graph().displayName(), "ab");
  editor->undo();
  EXPECT_EQ(graph().displayName(), "");
  EXPECT_FALSE(editor->isModified());
}

TEST_F(NodeGestures, SelectionAndLiveDragsLeaveTheRevision) {
  Node&         a   = levels(0, 0);
  const int32_t rev = revision();
  ui.input.press(at(0, 0));
  ui.input.move(at(10, 0));
  ui.input.move(at(20, 0));
  EXPECT_EQ(a.x, 20);
  EXPECT_EQ(revision(), rev);
  ui.input.release(at(20, 0));
  EXPECT_EQ(revision(), rev + 1);
  // A click on empty canvas touches the selection alone, so the revision stays where the release
  // left it.
  ui.input.click(at(0, 250));
  EXPECT_EQ(revision(), rev + 1);
}

// A .png becomes a Texture node; .nmat, .nmsk and .nfn become Function nodes; the rest, .hdr and a
// folder among them, add nothing. The position passed in is a window point that the editor maps
// back to graph units.
TEST_F(NodeGestures, DroppedItemsBecomeNodesByKind) {
  struct Case {
      const char* file;
      NodeKind    kind; // Texture, Function, or 0 for nothing
  };
  const Case cases[] = {
      {"a.png", NodeKind::Texture},  {"a.nmat", NodeKind::Function}, {"a.nmsk", NodeKind::Function},
      {"a.nfn", NodeKind::Function}, {"a.dmat", NodeKind(0)},        {"a.txt", NodeKind(0)},
      {"a.rpro", NodeKind(0)},       {"a.hdr", NodeKind(0)},         {"folder", NodeKind(0)},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.file);
    graph().nodes.clear();
    const ProjectItem dropped = ItemFixture::makeItem(c.file);
    editor->addImageNodeAt(dropped, at(-30, 60));
    if(c.kind == NodeKind(0)) {
      EXPECT_TRUE(graph().nodes.empty());
      continue;
    }
    ASSERT_EQ(graph().nodes.size(), 1u);
    const Node& n = *graph().nodes[0];
    EXPECT_EQ(n.kind(), c.kind);
    EXPECT_EQ(n.x, -30);
    EXPECT_EQ(n.y, 60);
    EXPECT_TRUE(n.usesFile(dropped));
  }
}

// A graph dropped on its own editor would call itself: nothing is added, and a rubber band
// over the graph (which reads node titles while the graph is written) finds no such node.
TEST_F(NodeGestures, AGraphDroppedOnItsOwnEditorIsRefused) {
  graph().nodes.clear();
  editor->addImageNodeAt(item, at(0, 0));
  EXPECT_TRUE(graph().nodes.empty());
  ui.input.drag(at(-50, -50), at(50, 50));
}

// Edges meet at the corners: (-100, -130) is on both the left and the top edge, so the corner has
// to win for the diagonal shape to appear. The title bar shows the move shape, while the body,
// which is no handle, keeps the arrow.
TEST_F(NodeGestures, TheCursorFollowsTheFramePartAndADragKeepsIt) {
  addFrame(-100, -100, 200, 200);
  struct Case {
      Point                graph;
      Tempest::CursorShape shape;
  };
  const Case cases[] = {
      {{0, -115}, Tempest::CursorShape::SizeAll},    {{-100, 0}, Tempest::CursorShape::SizeHor},
      {{99, 0}, Tempest::CursorShape::SizeHor},      {{0, -130}, Tempest::CursorShape::SizeVer},
      {{0, 99}, Tempest::CursorShape::SizeVer},      {{-100, -130}, Tempest::CursorShape::SizeFDiag},
      {{99, 99}, Tempest::CursorShape::SizeFDiag},   {{99, -130}, Tempest::CursorShape::SizeBDiag},
      {{-100, 99}, Tempest::CursorShape::SizeBDiag}, {{0, 0}, Tempest::CursorShape::Arrow},
      {{300, 0}, Tempest::CursorShape::Arrow},
  };
  for(const Case& c : cases) {
    ui.input.move(at(c.graph.x, c.graph.y));
    EXPECT_EQ(editor->cursorShape(), c.shape) << c.graph.x << ", " << c.graph.y;
  }
  // The right edge dragged far off it: still the resize shape.
  ui.input.press(at(99, 0));
  ui.input.move(at(150, 80));
  ui.input.move(at(300, 80));
  EXPECT_EQ(editor->cursorShape(), Tempest::CursorShape::SizeHor);
  ui.input.release(at(300, 80));
  // After the release the shape follows the pointer again. The frame now reaches to x = 301 and y
  // = 100, so (300, 400) is empty canvas.
  ui.input.move(at(300, 400));
  EXPECT_EQ(editor->cursorShape(), Tempest::CursorShape::Arrow);
}

}

namespace {

using NodeEditorFixture = NodesTest::EditorFixture;

}

// A field commits its value again when it loses the focus, as when its tab is left: a saved
// graph stays saved, while a commit of another value is an edit.
TEST_F(NodeEditorFixture, ACommitOfTheValueHeldIsNoEdit) {
  Designer::Node& n = addNode(Designer::NodeKind::Vec1, 0, 0);
  addFrame(-100, -100, 200, 200);
  editor->setGraphDisplayName("Rust", true);
  // Each commit writes either the value already held or another one. This relies on addFrame()
  // naming its frame "F" and on 0.25 being different from the node's first value.
  struct Case {
      const char*                      name;
      std::function<void(bool change)> commit;
  };
  const Variant held    = n.property(0);
  const Case    cases[] = {
         {"display name", [&](bool change) { editor->setGraphDisplayName(change ? "Iron" : "Rust", true); }},
         {"frame title", [&](bool change) { editor->setFrameName(0, change ? "G" : "F", true); }},
         {"node property", [&](bool change) { editor->setNodeProperty(&n, change ? Variant(0.25f) : held, 0, true); }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the display name above was already an edit, so each case first marks the present
    // state as saved; the undo at its end returns to that state.
    editor->setSaved();
    const int before = graphChanges;
    c.commit(false);
    EXPECT_FALSE(editor->isModified());
    EXPECT_EQ(graphChanges, before) << "nothing to compose again";
    c.commit(true);
    EXPECT_TRUE(editor->isModified());
    editor->undo();
    EXPECT_FALSE(editor->isModified());
  }
}
