#include "designer/nodegraph.h"

#include "designer/condnode.h"
#include "designer/mathnode.h"
#include "designer/pbroutnode.h"
#include "designer/texturenode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"
#include "tests/designer/fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace Designer;

// A node whose ports the test rebuilds, as a function node's are when its function changes.
class PortsNode final : public Node {
  public:
    std::vector<PortDesc> ins, outs;
    int                   refreshes = 0;
    bool                  refreshOk = true;

    PortsNode() { setFlags(Compact); }
    std::string title() const override { return "ports"; }
    PortSpan    inputs() const override { return ins; }
    PortSpan    outputs() const override { return outs; }
    NodeKind    kind() const override { return NodeKind::Function; }
    bool        refresh(NodeGraph&) override {
      ++refreshes;
      return refreshOk;
    }

    static PortDesc port(uint32_t uniq) {
      PortDesc p(&Types::vec1, "p");
      p.uniqId = uniq;
      return p;
    }
};

// Its output pin lies where its input pin is.
class OverlappingPins final : public Node {
  public:
    std::vector<PortDesc> ins, outs;
    OverlappingPins() { setFlags(Compact); }
    std::string title() const override { return "pins"; }
    PortSpan    inputs() const override { return ins; }
    PortSpan    outputs() const override { return outs; }
    NodeKind    kind() const override { return NodeKind::Function; }
    Rect        outputPinRect(size_t i) const override { return inputPinRect(i); }
};

class GraphTest : public DesignerTest::WithMetrics {
  protected:
    // Empties the default graph and adds nodes of the given kinds.
    template <class... T>
    void make() {
      g.nodes.clear();
      (g.addNode(std::make_unique<T>()), ...);
    }
    Node* n(size_t i) { return g.nodes[i].get(); }

    NodeGraph g;
};

TEST_F(GraphTest, DefaultGraphHoldsOneMaterialOutput) {
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nodes[0]->kind(), NodeKind::PbrOut);
  EXPECT_EQ(g.exportWidth, 512);
  EXPECT_EQ(g.exportHeight, 512);
  EXPECT_TRUE(g.connections.empty());
  EXPECT_FALSE(g.hasMaskOutput());
  EXPECT_FALSE(g.hasFuncReturn());
}

TEST_F(GraphTest, AddConnectionReplacesTheInputsConnection) {
  make<Vec1Node, Vec1Node, AddNode, MulNode>();
  ASSERT_TRUE(g.addConnection(n(0), 0, n(2), 0));
  ASSERT_TRUE(g.addConnection(n(0), 0, n(3), 0));
  ASSERT_TRUE(g.addConnection(n(1), 0, n(3), 1));
  // Replacing the first connection moves the last one into its place.
  ASSERT_TRUE(g.addConnection(n(1), 0, n(2), 0));
  ASSERT_EQ(g.connections.size(), 3u);
  EXPECT_EQ(g.connections[0], (Connection{1, 0, 0, 3, 1, 0}));
  EXPECT_EQ(g.connections[1], (Connection{0, 0, 0, 3, 0, 0}));
  EXPECT_EQ(g.connections[2], (Connection{1, 0, 0, 2, 0, 0}));

  // Invalid nodes and slots change nothing.
  Vec1Node outside;
  EXPECT_FALSE(g.addConnection(&outside, 0, n(2), 0));
  EXPECT_FALSE(g.addConnection(n(0), 0, nullptr, 0));
  EXPECT_FALSE(g.addConnection(n(0), 1, n(2), 0));
  EXPECT_FALSE(g.addConnection(n(0), 0, n(2), 2));
  EXPECT_EQ(g.connections.size(), 3u);
}

TEST_F(GraphTest, TakeNodeRenumbersConnections) {
  make<Vec1Node, Vec1Node, AbsNode>();
  g.addConnection(n(1), 0, n(2), 0);
  g.addConnection(n(0), 0, n(2), 0); // replaced below by the first
  g.addConnection(n(1), 0, n(2), 0);
  g.current  = n(0);
  auto taken = g.takeNode(0);
  EXPECT_EQ(g.current, nullptr);
  EXPECT_EQ(g.nodes.size(), 2u);
  ASSERT_EQ(g.connections.size(), 1u);
  EXPECT_EQ(g.connections[0], (Connection{0, 0, 0, 1, 0, 0}));
}

TEST_F(GraphTest, TakeConnections) {
  make<Vec1Node, AbsNode, SinNode, AddNode>();
  g.addConnection(n(0), 0, n(1), 0);
  g.addConnection(n(0), 0, n(2), 0);
  g.addConnection(n(1), 0, n(3), 0);
  g.addConnection(n(2), 0, n(3), 1);

  std::vector<Connection> of;
  g.takeConnectionsOf(1, of);
  EXPECT_EQ(of, (std::vector<Connection>{{0, 0, 0, 1, 0, 0}, {1, 0, 0, 3, 0, 0}}));
  EXPECT_EQ(g.connections, (std::vector<Connection>{{0, 0, 0, 2, 0, 0}, {2, 0, 0, 3, 1, 0}}));

  const auto out = g.takeConnections(*n(0), 0, false);
  EXPECT_EQ(out, (std::vector<Connection>{{0, 0, 0, 2, 0, 0}}));
  EXPECT_EQ(g.connections, (std::vector<Connection>{{2, 0, 0, 3, 1, 0}}));
  EXPECT_TRUE(g.takeConnections(*n(3), 0, true).empty());
  EXPECT_EQ(g.takeConnections(*n(3), 1, true).size(), 1u);
}

TEST_F(GraphTest, RefreshRebindsByPortIdAndKeepsVanishedPorts) {
  make<PortsNode, PortsNode>();
  auto* src = static_cast<PortsNode*>(n(0));
  auto* fn  = static_cast<PortsNode*>(n(1));
  src->outs = {PortsNode::port(0)};
  fn->ins   = {PortsNode::port(11), PortsNode::port(22), PortsNode::port(33)};
  fn->outs  = {PortsNode::port(0)};
  g.addConnection(src, 0, fn, 1);
  g.addConnection(src, 0, fn, 2);
  g.connections.push_back(Connection{0, 0, 0, 1, 0, 0}); // no id yet: takes the slot's
  ASSERT_TRUE(g.refresh());
  EXPECT_EQ(g.connections[2].consUniq, 11u);

  // The function's inputs were reordered and the one with id 22 vanished; its
  // connection stays in the document where it was.
  fn->ins = {PortsNode::port(33), PortsNode::port(11)};
  ASSERT_TRUE(g.refresh());
  ASSERT_EQ(g.connections.size(), 3u);
  EXPECT_EQ(g.connections[0].consSlot, 1u);
  EXPECT_EQ(g.connections[1].consSlot, 0u);
  EXPECT_EQ(g.connections[2].consSlot, 1u);
  fn->ins = {PortsNode::port(33)};
  ASSERT_TRUE(g.refresh());
  ASSERT_EQ(g.connections.size(), 3u);
  EXPECT_EQ(g.connections[1].consUniq, 33u);
  EXPECT_EQ(g.connections[1].consSlot, 0u);

  // The ports come back (the deletion was undone): every connection finds its own again.
  fn->ins = {PortsNode::port(11), PortsNode::port(22), PortsNode::port(33)};
  ASSERT_TRUE(g.refresh());
  EXPECT_EQ(g.connections[0].consSlot, 1u);
  EXPECT_EQ(g.connections[1].consSlot, 2u);
  EXPECT_EQ(g.connections[2].consSlot, 0u);
  EXPECT_EQ(fn->refreshes, 4);

  fn->refreshOk = false;
  fn->ins.clear();
  EXPECT_FALSE(g.refresh());
  EXPECT_EQ(g.connections.size(), 3u); // not re-bound after a failure
}

TEST_F(GraphTest, Selection) {
  make<AbsNode, AbsNode, AbsNode>();
  n(0)->x = 0; // boxes 40 x 40 around their centres
  n(1)->x = 100;
  n(2)->x = 200;
  g.frames.push_back(Frame{"f", 0, 0, 10, 10, 1});

  EXPECT_TRUE(g.selectInRect(Rect{150, 30, -80, -60})); // mirrored: x 70..150, y -30..30
  EXPECT_EQ(g.selectedNodes(), (std::vector<Node*>{n(1)}));
  EXPECT_EQ(g.frames[0].selected, 0);
  EXPECT_FALSE(g.selectInRect(Rect{70, -30, 80, 60}));
  // Touching an edge is no overlap.
  g.selectInRect(Rect{20, -30, 60, 60});
  EXPECT_TRUE(g.selectedNodes().empty());

  EXPECT_TRUE(g.selectNode(n(2)));
  EXPECT_FALSE(g.selectNode(n(2)));
  EXPECT_TRUE(g.selectFrame(&g.frames[0]));
  EXPECT_TRUE(g.selectedNodes().empty());

  g.selectNode(n(0));
  g.frames[0].selected = 1;
  g.moveSelection(5, -3);
  EXPECT_EQ(n(0)->x, 5);
  EXPECT_EQ(n(0)->y, -3);
  EXPECT_EQ(n(1)->x, 100);
  EXPECT_EQ(g.frames[0].x, 5);

  EXPECT_TRUE(g.setCurrent(n(1)));
  EXPECT_FALSE(g.setCurrent(n(1)));
  Vec1Node outside;
  EXPECT_FALSE(g.setCurrent(&outside));
  EXPECT_TRUE(g.setCurrent(nullptr));
}

TEST_F(GraphTest, HitTestNodesAndPins) {
  make<AbsNode, AddNode>();
  // abs: box (-20, -20) to (20, 20); add on top of it, box (-10, -30) to (50, 30).
  n(1)->x = 20;
  struct Case {
      Point   p;
      int     node;
      int64_t input, output;
  };
  const Case cases[] = {
      {{-24, 0}, 0, 0, -1},     // abs input pin, in its margin
      {{-31, 0}, -1, -1, -1},   // outside every box and margin
      {{-27, 0}, -1, -1, -1},   // abs margin, no pin: nothing (no frame)
      {{0, 0}, 1, -1, -1},      // inside both: the upper node wins
      {{-10, -13}, 1, 0, -1},   // add's first input pin
      {{48, 0}, 1, -1, 0},      // add's output pin
      {{52, 0}, 1, -1, 0},      // output pin sticks out into the margin
      {{-12, -35}, -1, -1, -1}, // in add's margin, though inside abs's margin too
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
    const auto hit = g.hitTest(c.p);
    EXPECT_EQ(hit.node, c.node < 0 ? nullptr : n(size_t(c.node)));
    EXPECT_EQ(hit.input, c.input);
    EXPECT_EQ(hit.output, c.output);
    EXPECT_EQ(hit.frame, nullptr);
  }
}

TEST_F(GraphTest, OutputPinsWinOverInputPins) {
  make<OverlappingPins>();
  auto* node     = static_cast<OverlappingPins*>(n(0));
  node->ins      = {PortsNode::port(1)};
  node->outs     = {PortsNode::port(2)};
  const auto hit = g.hitTest(Point{node->rect().x, 0}); // the pins' centre
  EXPECT_EQ(hit.node, node);
  EXPECT_EQ(hit.output, 0);
  EXPECT_EQ(hit.input, -1);
}

TEST_F(GraphTest, HitTestFrameParts) {
  g.nodes.clear();
  g.frames.push_back(Frame{"f", 100, 100, 200, 100, 0}); // title strip y 70..100
  struct Case {
      Point   p;
      uint8_t part;
  };
  const Case cases[] = {
      {{100, 70}, 6},
      {{298, 72}, 7},
      {{101, 199}, 8},
      {{299, 196}, 9},
      {{97, 150}, 2},
      {{304, 150}, 3},
      {{200, 66}, 4},
      {{200, 204}, 5},
      {{200, 85}, 1},
      {{200, 150}, 0},
      {{200, 105}, 0},
      {{94, 150}, 0},
      {{105, 100}, 0} /* the strip's lower edge is not inside it */,
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
    const auto hit = g.hitTest(c.p);
    EXPECT_EQ(hit.part, c.part);
    EXPECT_EQ(hit.frame, c.part == 0 ? nullptr : &g.frames[0]);
    EXPECT_EQ(hit.node, nullptr);
  }

  // A node's margin over a frame falls through to the frame.
  g.addNode(std::make_unique<AbsNode>());
  n(0)->x = 200;
  n(0)->y = 45;
  EXPECT_EQ(g.hitTest(Point{200, 67}).part, 4);
  EXPECT_EQ(g.hitTest(Point{200, 60}).node, n(0));
}

TEST(GraphArguments, UniqueIds) {
  std::vector<Argument> args(3);
  args[0].uniqId = 1;
  args[1].uniqId = 2;
  args[2].uniqId = 7;
  EXPECT_EQ(NodeGraph::uniqueArgumentId(args, 0, 0), 3u); // random 0 becomes 1, then past 2
  EXPECT_EQ(NodeGraph::uniqueArgumentId(args, 7, 99), 8u);
  EXPECT_EQ(NodeGraph::uniqueArgumentId(args, 5, 99), 5u);
  EXPECT_EQ(NodeGraph::uniqueArgumentId(args, 0, 40), 40u);
  EXPECT_EQ(NodeGraph::uniqueArgumentId({}, 0, 0), 1u);

  NodeGraph g;
  for(int i = 0; i < 50; ++i) {
    Argument a;
    a.uniqId = g.uniqueArgumentId(0);
    EXPECT_NE(a.uniqId, 0u);
    EXPECT_LE(a.uniqId, 32768u + 50u);
    for(const Argument& other : g.arguments)
      EXPECT_NE(other.uniqId, a.uniqId);
    g.arguments.push_back(a);
  }
  const Argument removed = g.removeArgument(3);
  EXPECT_EQ(g.arguments.size(), 49u);
  EXPECT_NE(g.arguments[3].uniqId, removed.uniqId);
}

}
