/*
 * Runs graph-editing commands through an undo stack and checks the graph after pushes, undos and
 * redos. The fixture holds one graph and one stack; a fresh graph already has a pbr_out node at
 * index 0, so nodes added by a test start at index 1. Several tests first build the same small
 * graph and then edit it. Undo goes strictly backwards, so the undo calls of a test mirror its
 * pushes in reverse order. Connections name their nodes by index, which is why undo has to put
 * nodes back at their old positions.
 */
#include "designer/commands.h"

#include "designer/maskoutnode.h"
#include "designer/mathnode.h"
#include "designer/pbroutnode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"
#include "tests/designer/fixtures.h"
#include "ui/window/undostack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Designer;

class Commands : public DesignerTest::WithMetrics {
  protected:
    // With barrier false a command may merge into the previous one; only MergingRules asks for
    // that. The other tests rely on one undo step per push.
    void  push(std::unique_ptr<GraphCommand> c, bool barrier = true) { stack.push(g, std::move(c), barrier); }
    Node* n(size_t i) { return g.nodes[i].get(); }

    // pbr_out, vec1, abs, add: vec1 -> abs -> add(0), vec1 -> add(1), add -> pbr_out(0).
    void chain() {
      // Each add appends, so the nodes land at 1, 2 and 3. They must all exist before the
      // connections below, because n(i) reads the live node list.
      push(std::make_unique<CmdAddNode>(std::make_unique<Vec1Node>()));
      push(std::make_unique<CmdAddNode>(std::make_unique<AbsNode>()));
      push(std::make_unique<CmdAddNode>(std::make_unique<AddNode>()));
      push(std::make_unique<CmdAddConn>(n(1), 0, n(2), 0));
      push(std::make_unique<CmdAddConn>(n(2), 0, n(3), 0));
      push(std::make_unique<CmdAddConn>(n(1), 0, n(3), 1));
      push(std::make_unique<CmdAddConn>(n(3), 0, n(0), 0));
      // Makes this graph the saved state, so that isModified() and savedDistance() measure from
      // here and not from the empty graph.
      stack.markSaved();
    }

    // Declared before the stack and so destroyed after it: commands still held by the stack go
    // away while the graph exists.
    NodeGraph                    g;
    Action::UndoStack<NodeGraph> stack;
};

TEST_F(Commands, AddNodeAndUndo) {
  Node* vec = nullptr;
  {
    auto node = std::make_unique<Vec1Node>();
    // Ownership moves into the command on the next line; the raw pointer is kept only to recognise
    // the node later.
    vec       = node.get();
    push(std::make_unique<CmdAddNode>(std::move(node)));
  }
  ASSERT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(n(1), vec);
  push(std::make_unique<CmdAddConn>(vec, 0, n(0), 0));
  stack.undo(g); // connection
  stack.undo(g); // node, with any connection of it
  EXPECT_EQ(g.nodes.size(), 1u);
  stack.redo(g);
  EXPECT_EQ(n(1), vec); // the same node comes back
  stack.redo(g);
  EXPECT_EQ(g.connections.size(), 1u);
}

TEST_F(Commands, DeleteKeepsProtectedOutputsAndRestoresEverything) {
  chain();
  g.frames.push_back(Frame{"a", 0, 0, 10, 10, 1});
  g.frames.push_back(Frame{"b", 0, 0, 10, 10, 0});
  for(auto& node : g.nodes)
    node->selected = 1;
  // A copy taken before the delete. The node pointers below serve the same purpose and also prove
  // that undo returns the same objects, not clones.
  const std::vector<Connection> before = g.connections;
  const std::vector<Node*>      nodes  = {n(0), n(1), n(2), n(3)};

  push(std::make_unique<CmdDelNode>());
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(n(0)->kind(), NodeKind::PbrOut);
  EXPECT_TRUE(g.connections.empty());
  // The last Frame field is the selection mark: "a" has it and goes, "b" does not and stays.
  ASSERT_EQ(g.frames.size(), 1u);
  EXPECT_EQ(g.frames[0].name, "b");

  stack.undo(g);
  ASSERT_EQ(g.nodes.size(), 4u);
  for(size_t i = 0; i < 4; ++i)
    EXPECT_EQ(n(i), nodes[i]);
  // Undo may restore connections in another order, so both lists are sorted first. An input slot
  // holds one connection, which makes consumer and slot a unique key.
  auto sorted = [](std::vector<Connection> v) {
    std::sort(v.begin(), v.end(), [](const Connection& a, const Connection& b) {
      return std::tie(a.consumer, a.consSlot) < std::tie(b.consumer, b.consSlot);
    });
    return v;
  };
  EXPECT_EQ(sorted(g.connections), sorted(before)); // the shared connection comes back once
  EXPECT_EQ(g.frames.size(), 2u);
  EXPECT_EQ(g.frames[0].name, "a");
  // Still selected, so redo removes the same ones.
  stack.redo(g);
  EXPECT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.frames.size(), 1u);
}

TEST_F(Commands, DeleteAMaskOutput) {
  // Drops the default pbr_out so that the mask output comes first. Both outputs are selected, yet
  // only the mask one is deleted, and pbr_out moves down to index 0.
  g.nodes.clear();
  g.addNode(std::make_unique<MaskOutNode>());
  g.addNode(std::make_unique<PbrOutNode>());
  g.nodes[0]->selected = 1;
  g.nodes[1]->selected = 1;
  push(std::make_unique<CmdDelNode>());
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(n(0)->kind(), NodeKind::PbrOut);
}

TEST_F(Commands, ConnectingReplacesAndUndoRestores) {
  chain();
  push(std::make_unique<CmdAddConn>(n(2), 0, n(3), 1)); // replaces vec1 -> add(1)
  EXPECT_EQ(std::count_if(g.connections.begin(), g.connections.end(),
                          [](const Connection& c) { return c.consumer == 3 && c.consSlot == 1 && c.producer == 2; }),
            1);
  // One connection was dropped and one added, so the total stays at the chain's 4.
  EXPECT_EQ(g.connections.size(), 4u);
  stack.undo(g);
  EXPECT_EQ(g.connections.size(), 4u);
  EXPECT_EQ(std::count_if(g.connections.begin(), g.connections.end(),
                          [](const Connection& c) { return c.consumer == 3 && c.consSlot == 1 && c.producer == 1; }),
            1);
  // Undoing the only push since chain() lands on the saved state again.
  EXPECT_FALSE(stack.isModified());
}

TEST_F(Commands, DisconnectInputsAndOutputs) {
  chain();
  // The arguments are node, input, output, with -1 for the side that is not meant. Output 0 of the
  // vec1 feeds both abs and add(1), so 4 connections become 2.
  push(std::make_unique<CmdDelConn>(n(1), -1, 0)); // everything out of the vec1
  EXPECT_EQ(g.connections.size(), 2u);
  push(std::make_unique<CmdDelConn>(n(0), 0, -1)); // into pbr_out's albedo
  EXPECT_EQ(g.connections.size(), 1u);
  stack.undo(g);
  stack.undo(g);
  EXPECT_EQ(g.connections.size(), 4u);
}

TEST_F(Commands, MovesAndFrames) {
  chain();
  push(std::make_unique<CmdMoveNode>(5, -2, std::vector<Node*>{n(1), n(2)}));
  EXPECT_EQ(n(1)->x, 5);
  EXPECT_EQ(n(2)->y, -2);
  stack.undo(g);
  EXPECT_EQ(n(1)->x, 0);

  push(std::make_unique<CmdAddFrame>(Frame{"f", 10, 20, 30, 40, 0}));
  ASSERT_EQ(g.frames.size(), 1u);
  // The frame takes an absolute position while the listed nodes shift by the frame's own offset:
  // from (10, 20) to (15, 10) is (5, -10), which n(3) shows below.
  push(std::make_unique<CmdMoveFrame>(0, 15, 10, std::vector<Node*>{n(3)}));
  EXPECT_EQ(g.frames[0].x, 15);
  EXPECT_EQ(g.frames[0].y, 10);
  EXPECT_EQ(n(3)->x, 5);
  EXPECT_EQ(n(3)->y, -10);
  push(std::make_unique<CmdResizeFrame>(0, 1, 2, 3, 4));
  EXPECT_EQ(g.frames[0].w, 3);
  stack.undo(g);
  EXPECT_EQ(g.frames[0].w, 30);
  // Undoing the resize returns to the moved position, 15, not to the 10 the frame was created
  // with.
  EXPECT_EQ(g.frames[0].x, 15);
  stack.undo(g);
  EXPECT_EQ(g.frames[0].x, 10);
  EXPECT_EQ(n(3)->x, 0);
  EXPECT_EQ(n(3)->y, 0);
  stack.undo(g);
  EXPECT_TRUE(g.frames.empty());
}

TEST_F(Commands, MergingRules) {
  chain();
  // Frames and arguments are placed directly, not through commands, so they add no undo steps to
  // the count.
  g.frames.push_back(Frame{"f0", 0, 0, 1, 1, 0});
  g.frames.push_back(Frame{"f1", 0, 0, 1, 1, 0});
  Argument a;
  a.type      = &Types::vec1;
  a.name      = "a0";
  g.arguments = {a, a};

  const int64_t start = stack.savedDistance();
  const auto    steps = [&] { return stack.savedDistance() - start; };

  push(std::make_unique<CmdNameFrame>(0, "x"), false);
  push(std::make_unique<CmdNameFrame>(0, "y"), false);
  // Two renames of frame 0 make one step; frame 1 is another target and starts a second.
  EXPECT_EQ(steps(), 1);
  push(std::make_unique<CmdNameFrame>(1, "z"), false);
  EXPECT_EQ(steps(), 2);

  push(std::make_unique<CmdNameArgument>(0, "p"), false);
  push(std::make_unique<CmdNameArgument>(1, "q"), false);
  EXPECT_EQ(steps(), 4); // different arguments stay two steps

  // Property 0 of a maths node is its clamp flag. Both edits hit n(2) and merge, leaving the later
  // value, 0; the edit of n(3) is a step of its own.
  push(std::make_unique<CmdNodeProperty>(n(2), Variant(1.f), 0), false);
  push(std::make_unique<CmdNodeProperty>(n(2), Variant(0.f), 0), false);
  EXPECT_EQ(steps(), 5);
  EXPECT_FALSE(n(2)->clampResult());
  push(std::make_unique<CmdNodeProperty>(n(3), Variant(0.f), 0), false);
  EXPECT_EQ(steps(), 6);

  push(std::make_unique<CmdGraphdisplayName>("one"), false);
  push(std::make_unique<CmdGraphdisplayName>("two"), false);
  EXPECT_EQ(steps(), 7);
  EXPECT_EQ(g.displayedName, "two");

  // Seven undos follow for the seven steps counted above, latest first: title, n(3), n(2), two
  // arguments, two frames.
  stack.undo(g);
  EXPECT_EQ(g.displayedName, "");
  stack.undo(g);
  EXPECT_TRUE(n(3)->clampResult());
  stack.undo(g);
  EXPECT_TRUE(n(2)->clampResult()); // both property edits undone at once
  stack.undo(g);
  stack.undo(g);
  EXPECT_EQ(g.arguments[0].name, "a0");
  stack.undo(g);
  stack.undo(g);
  EXPECT_EQ(g.frames[0].name, "f0");
  EXPECT_EQ(g.frames[1].name, "f1");
}

TEST_F(Commands, Arguments) {
  Argument a;
  a.type   = &Types::vec2;
  a.name   = "a";
  a.uniqId = 7;
  push(std::make_unique<CmdAddArgument>(a));
  push(std::make_unique<CmdAddArgument>(a)); // 7 is taken
  ASSERT_EQ(g.arguments.size(), 2u);
  EXPECT_EQ(g.arguments[0].uniqId, 7u);
  EXPECT_EQ(g.arguments[1].uniqId, 8u);

  push(std::make_unique<CmdTypeArgument>(1, &Types::color));
  push(std::make_unique<CmdDefValueArgument>(1, Variant(Vec3{1, 2, 3})));
  // The bounds are given out of order in some components and get sorted one by one: the first pair
  // 1 and 0 becomes min 0, max 1, and the third pair 5 and 3 becomes min 3, max 5.
  push(std::make_unique<CmdMinMaxArgument>(1, Vec4{1, 0, 5, 0}, Vec4{0, 2, 3, 1}));
  push(std::make_unique<CmdEnumListArgument>(1, std::vector<std::string>{"x"}));
  EXPECT_EQ(g.arguments[1].type, &Types::color);
  EXPECT_EQ(g.arguments[1].defaultValue, Variant(Vec3{1, 2, 3}));
  EXPECT_EQ(g.arguments[1].min, (Vec4{0, 0, 3, 0}));
  EXPECT_EQ(g.arguments[1].max, (Vec4{1, 2, 5, 1}));
  EXPECT_EQ(g.arguments[1].enumItems, std::vector<std::string>{"x"});
  for(int i = 0; i < 4; ++i)
    stack.undo(g);
  EXPECT_EQ(g.arguments[1].type, &Types::vec2);
  EXPECT_TRUE(g.arguments[1].defaultValue.isEmpty());
  EXPECT_EQ(g.arguments[1].max, (Vec4{1, 1, 1, 1}));
  EXPECT_TRUE(g.arguments[1].enumItems.empty());

  // Deleting the first argument and undoing puts it back at its index with its id...
  push(std::make_unique<CmdDelArgument>(0));
  EXPECT_EQ(g.arguments.size(), 1u);
  stack.undo(g);
  EXPECT_EQ(g.arguments[0].uniqId, 7u);
  EXPECT_EQ(g.arguments[1].uniqId, 8u);
  // ...unless another argument took the id meanwhile.
  stack.redo(g);
  // The remaining argument held id 8. Giving it 7 occupies the id the deleted one wants back, so
  // undo has to hand out 8 instead.
  g.arguments[0].uniqId = 7;
  stack.undo(g);
  EXPECT_EQ(g.arguments[0].uniqId, 8u);
  EXPECT_EQ(g.arguments[1].uniqId, 7u);

  // These undo the two adds; they still empty the list although the ids have changed places.
  stack.undo(g);
  stack.undo(g);
  EXPECT_TRUE(g.arguments.empty());
}

}
