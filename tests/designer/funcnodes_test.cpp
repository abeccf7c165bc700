// Calls of node graphs: function nodes, argument nodes, return nodes; and the layer mask.

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "designer/commands.h"
#include "designer/funcargnode.h"
#include "designer/funcnode.h"
#include "designer/funcreturn.h"
#include "designer/layermasknode.h"
#include "designer/mixpattern.h"
#include "designer/nodegraph.h"
#include "designer/texcoordnode.h"
#include "designer/vecnode.h"

#include "tests/designer/kindfixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using DesignerTest::Col;
using DesignerTest::In;
using DesignerTest::Records;
using DesignerTest::Tex;
using DesignerTest::Vec;
using DesignerTest::vid;

using DesignerTest::loadNode;
using DesignerTest::saveNode;

// Bounds and enum items keep the defaults of Argument. A caller that needs them sets them
// afterwards, as fillFunction does for "Amount" and "Mode".
Argument argument(const Type* type, const char* name, uint32_t id, Variant def = Variant()) {
  Argument a;
  a.type         = type;
  a.name         = name;
  a.uniqId       = id;
  a.defaultValue = std::move(def);
  return a;
}

// A called graph with one argument of every width, texture first.
void fillFunction(NodeGraph& fn) {
  // The tests below hard-code this order and these ids: slot i has id 11 + i, so "Amount" is slot
  // 1 with id 12 and "Mode" is slot 5 with id 16. Inserting or moving an entry shifts the slots,
  // registers and instruction counts they expect.
  fn.arguments.push_back(argument(&Types::texture, "Image", 11));
  // This is the one argument with a default. It lets the tests tell a port default of 0.5 from an
  // empty value.
  fn.arguments.push_back(argument(&Types::vec1, "Amount", 12, Variant(0.5f)));
  fn.arguments.push_back(argument(&Types::vec2, "Offset", 13));
  fn.arguments.push_back(argument(&Types::color, "Tint", 14));
  fn.arguments.push_back(argument(&Types::vec4, "Weights", 15));
  fn.arguments[1].min = {0.25f, 0, 0, 0};
  fn.arguments[1].max = {4, 0, 0, 0};
  Argument mode       = argument(&Types::enumeration, "Mode", 16);
  mode.enumItems      = {"A", "B"};
  fn.arguments.push_back(mode);
}

TEST(FuncNode, PortsFollowTheCalledGraphsArguments) {
  NodeGraph fn;
  fillFunction(fn);
  // A call made without an item has no ports until collectArguments copies them from a graph.
  FuncNode call;
  EXPECT_TRUE(call.inputs().empty());
  call.collectArguments(fn);

  const PortSpan in = call.inputs();
  ASSERT_EQ(in.size(), 6u);
  // The same data pointer means that ports and properties are one array, so a slot number is valid
  // for both.
  EXPECT_EQ(call.properties().data(), in.data());
  const char* labels[] = {"Image", "Amount", "Offset", "Tint", "Weights", "Mode"};
  for(size_t i = 0; i < in.size(); ++i) {
    EXPECT_STREQ(in[i].label, labels[i]);
    EXPECT_EQ(in[i].type, fn.arguments[i].type);
    EXPECT_EQ(in[i].uniqId, fn.arguments[i].uniqId);
  }
  EXPECT_EQ(in[1].defaultValue, Variant(0.5f));
  EXPECT_EQ(in[1].min, (Vec4{0.25f, 0, 0, 0}));
  EXPECT_EQ(in[1].max, (Vec4{4, 0, 0, 0}));
  EXPECT_EQ(in[5].items, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(call.outputs().size(), 1u);
  // The single output is a texture, whatever types the arguments have.
  EXPECT_EQ(call.outputs()[0].type, &Types::texture);

  // Values are kept by position when the function loses arguments.
  call.setProperty(3, Variant(Vec3{1, 2, 3}));
  // Slots 2 to 5 lose their ports, while the Vec3 stored in slot 3 has to survive in case the
  // arguments come back.
  fn.arguments.resize(2);
  call.collectArguments(fn);
  EXPECT_EQ(call.inputs().size(), 2u);
  // Six values remain for two ports, since rebuilding the ports does not trim the values.
  EXPECT_EQ(call.inlineValues().size(), 6u);
  EXPECT_EQ(call.inlineValues()[3], Variant(Vec3{1, 2, 3}));
  const std::string text = saveNode(call);
  // Saving is bounded by the ports: two entries are written although six values are held. Both are
  // null because neither slot was set, so the 0.5 default of "Amount" is not written as if it were
  // a stored value.
  EXPECT_NE(text.find("\"inline\": [\n  null,\n  null\n ]"), std::string::npos) << text;
}

TEST(FuncNode, PropertiesFallBackToPortDefaults) {
  NodeGraph fn;
  fillFunction(fn);
  FuncNode call;
  call.collectArguments(fn);
  // Nothing is stored in slot 1 yet, so the 0.5 comes from the port. The stored 2 then hides that
  // default.
  EXPECT_EQ(call.property(1), Variant(0.5f));
  call.setProperty(1, Variant(2.f));
  EXPECT_EQ(call.property(1), Variant(2.f));
  // Slot 0 has a port without a default, and slot 40 has neither port nor value. Both read as
  // empty instead of failing.
  EXPECT_TRUE(call.property(0).isEmpty());
  EXPECT_TRUE(call.property(40).isEmpty());

  // A file read into a node that has ports may hold fewer values than ports: the values
  // grow. Past both the ports and the values the call is ignored.
  call.load(JsonNode(R"({"type": "func", "inline": [1]})"));
  // Loading replaces the six values with the single one from the file, but the six ports stay.
  ASSERT_EQ(call.inlineValues().size(), 1u);
  // Slot 4 is within the six ports, so the values grow from one to 4 + 1 = 5.
  call.setProperty(4, Variant(Vec4{1, 1, 1, 1}));
  EXPECT_EQ(call.inlineValues().size(), 5u);
  EXPECT_EQ(call.property(4), Variant(Vec4{1, 1, 1, 1}));
  // Slot 6 is past the last port, 5, and past the last value, 4, so the size stays at five.
  call.setProperty(6, Variant(1.f));
  EXPECT_EQ(call.inlineValues().size(), 5u);

  FuncNode bare;
  // With neither ports nor values even slot 0 is out of range, and the write is dropped.
  bare.setProperty(0, Variant(1.f));
  EXPECT_TRUE(bare.inlineValues().empty());
  EXPECT_TRUE(bare.property(0).isEmpty());
}

TEST(FuncNode, CopiesOwnTheirLabels) {
  auto fn = std::make_unique<NodeGraph>();
  fillFunction(*fn);
  auto call = std::make_unique<FuncNode>();
  call->collectArguments(*fn);
  // The copy must be made before the original call and the graph are destroyed. A label pointer
  // shared with either of them would dangle from then on.
  auto copy = Node::clone(*call);
  call.reset();
  fn.reset();
  // Every label still reads from storage the copy owns (the sanitizer checks the reads).
  const char* labels[] = {"Image", "Amount", "Offset", "Tint", "Weights", "Mode"};
  ASSERT_EQ(copy->inputs().size(), 6u);
  for(size_t i = 0; i < 6; ++i)
    EXPECT_STREQ(copy->inputs()[i].label, labels[i]);
}

// Fixture for calls whose function is an item of a test project, so that refresh can look the
// graph up through the item.
class FuncFiles : public ::testing::Test {
  protected:
    ProjectItem item(const std::string& rel) const {
      ProjectItem it = project.item(rel);
      EXPECT_NE(it, ProjectItem()) << rel;
      return it;
    }

    // Makes `graph` the loaded document of a node-graph item.
    static void deliverGraph(const ProjectItem& it, ContentPtr<NodeGraph> graph) {
      ItemContent r;
      r.graph = std::move(graph);
      // A failed ASSERT leaves this helper but not the test that called it, which then goes on
      // without the loaded graph.
      ASSERT_TRUE(it.storageRef().applyGraph(std::move(r), it.storageRef().lastWriteTime()));
    }

    // Loads the function f.nfn and builds `caller`: a value node feeding the call's "Amount".
    Node* callWithAmount(NodeGraph& caller) const {
      // The function has to be delivered before the refresh below: refresh builds the ports of the
      // call from it, and the connection needs port 1 to exist.
      auto fn = ContentPtr<NodeGraph>::make();
      fillFunction(*fn);
      deliverGraph(fnItem, std::move(fn));
      Node* v    = caller.nodes[caller.addNode(std::make_unique<Vec1Node>())].get();
      Node* call = caller.nodes[caller.addNode(std::make_unique<FuncNode>(fnItem))].get();
      EXPECT_TRUE(caller.refresh());
      // Output 0 of the value node goes to slot 1 of the call. The connection also records the id
      // of that port, 12, which the tests on reordering and deletion rely on.
      EXPECT_TRUE(caller.addConnection(v, 0, call, 1));
      return call;
    }

    // The project must be declared before fnItem, because members are initialised in declaration
    // order and fnItem is looked up in it.
    const ItemFixture::TestProject project{"images/in.png", "nodes/f.nfn"};
    const ProjectItem              fnItem = project.item("nodes/f.nfn");
};

TEST_F(FuncFiles, InlineValuesFromFiles) {
  const ProjectItem img = item("images/in.png");
  // One entry for each form a value can take. An array's length picks the type: two and three
  // numbers give Vec2 and Vec3, and the other lengths here give a Vec4, cut after four numbers or
  // padded with zeros. A "p:" string names a project item.
  auto        n = loadNode(R"({"type": "func", "inline": [0.5, [1, 2], [1, 2, 3], [1, 2, 3, 4, 5], [7], null, true,
                                                   "p:images/in.png", {"a": 1}, []]})");
  const auto& v = static_cast<FuncNode&>(*n).inlineValues();
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(v[0], Variant(0.5f));
  EXPECT_EQ(v[1], Variant(Vec2{1, 2}));
  EXPECT_EQ(v[2], Variant(Vec3{1, 2, 3}));
  EXPECT_EQ(v[3], Variant(Vec4{1, 2, 3, 4}));
  EXPECT_EQ(v[4], Variant(Vec4{7, 0, 0, 0}));
  // Null, a boolean and an object all become empty values but keep their places, so the later
  // values stay in their slots.
  EXPECT_TRUE(v[5].isEmpty());
  EXPECT_TRUE(v[6].isEmpty());
  EXPECT_EQ(v[7], Variant(img));
  EXPECT_TRUE(v[8].isEmpty());
  // An empty array is a zero vector, which is a stored value, unlike the null above.
  EXPECT_EQ(v[9], Variant(Vec4{}));

  // Without ports the values are written as they are, so that nothing is lost.
  auto back = loadNode(saveNode(*n));
  EXPECT_EQ(static_cast<FuncNode&>(*back).inlineValues(), v);
  // An "inline" that is not an array is read as no values, and the node is still created.
  EXPECT_TRUE(static_cast<FuncNode&>(*loadNode(R"({"type": "func", "inline": 3})")).inlineValues().empty());
}

TEST_F(FuncFiles, RefreshBuildsThePortsOnceTheFunctionIsLoaded) {
  const ProjectItem fnItem = item("nodes/f.nfn");
  NodeGraph         caller;
  FuncNode          call(fnItem);
  // Refresh reports failure while the graph of the item is not loaded, and leaves the call without
  // ports. The same call succeeds after the delivery below.
  EXPECT_FALSE(call.refresh(caller)); // not loaded yet
  EXPECT_TRUE(call.inputs().empty());

  auto fn = ContentPtr<NodeGraph>::make();
  fillFunction(*fn);
  deliverGraph(fnItem, std::move(fn));
  EXPECT_TRUE(call.refresh(caller));
  ASSERT_EQ(call.inputs().size(), 6u);
  EXPECT_STREQ(call.inputs()[5].label, "Mode");
  EXPECT_TRUE(call.usesFile(fnItem));
}

TEST_F(FuncFiles, ConnectionsFollowReorderedArguments) {
  NodeGraph caller;
  Node*     call = callWithAmount(caller);
  // The connection is bound to the argument's id as well as to its slot. The id is what lets it
  // follow the argument later.
  EXPECT_EQ(caller.connections.back().consUniq, 12u);

  // The function's author moves "Amount" to the front.
  const auto reorder = [](NodeGraph& g) { std::swap(g.arguments[0], g.arguments[1]); };
  // The swap alone changes nothing in the caller. Its connections are updated by the refresh that
  // follows.
  ASSERT_EQ(fnItem.visit<NodeGraph>(reorder, ProjectItem::Write), ProjectItem::Visited);
  ASSERT_TRUE(caller.refresh());
  ASSERT_EQ(caller.connections.size(), 1u);
  // Id 12 is now found at position 0, so the slot was rewritten from 1 to 0.
  EXPECT_EQ(caller.connections[0].consSlot, 0u);
  EXPECT_STREQ(call->inputs()[0].label, "Amount");
}

TEST_F(FuncFiles, ConnectionsToADeletedArgumentComeBackWithItsUndo) {
  NodeGraph caller;
  Node*     call = callWithAmount(caller);
  ASSERT_EQ(caller.connections.back().consUniq, 12u);
  // A snapshot for comparing whole connections, so that a changed slot or id is noticed as well as
  // a missing entry.
  const std::vector<Connection> before = caller.connections;

  // The same command object is used for the undo further down, because it has to give back the
  // argument it removed.
  CmdDelArgument del(1);
  ASSERT_EQ(fnItem.visit<NodeGraph>([&](NodeGraph& g) { del.redo(g); }, ProjectItem::Write), ProjectItem::Visited);
  ASSERT_TRUE(caller.refresh());
  ASSERT_EQ(call->inputs().size(), 5u);
  EXPECT_EQ(caller.connections, before) << "kept in the document while the port is gone";

  // Slot 1 now holds "Offset": the connection, bound by id, does not reach it, and
  // connecting "Offset" neither replaces it nor, when undone, takes it along.
  EXPECT_EQ(call->inputs()[1].uniqId, 13u);
  Node*      v = caller.nodes[size_t(caller.connections[0].producer)].get();
  // The producer is the one that already feeds "Amount", and the slot number is the same too. The
  // consumer id is what tells the two connections apart: 12 against 13.
  CmdAddConn offset(v, 0, call, 1);
  offset.redo(caller);
  ASSERT_EQ(caller.connections.size(), 2u);
  EXPECT_EQ(caller.connections[1].consUniq, 13u);
  offset.undo(caller);
  EXPECT_EQ(caller.connections, before);
  // Done again so that the graph holds both connections when the cut below is tried.
  offset.redo(caller);
  // Taking the connections into "Offset" leaves the one of "Amount".
  CmdDelConn cut(call, 1, -1);
  cut.redo(caller);
  EXPECT_EQ(caller.connections, before);
  cut.undo(caller);
  ASSERT_EQ(caller.connections.size(), 2u);

  ASSERT_EQ(fnItem.visit<NodeGraph>([&](NodeGraph& g) { del.undo(g); }, ProjectItem::Write), ProjectItem::Visited);
  ASSERT_TRUE(caller.refresh());
  ASSERT_EQ(caller.connections.size(), 2u);
  // With "Amount" back in slot 1, its kept connection is valid again without a change of slot,
  // while the one bound to id 13 moves from slot 1 to slot 2 with "Offset".
  EXPECT_EQ(caller.connections[0].consSlot, 1u);
  EXPECT_EQ(caller.connections[0].consUniq, 12u);
  EXPECT_EQ(caller.connections[1].consSlot, 2u);
  EXPECT_EQ(caller.connections[1].consUniq, 13u);
  EXPECT_STREQ(call->inputs()[1].label, "Amount");
}

TEST_F(FuncFiles, AGraphDoesNotCallItself) {
  const ProjectItem fnItem = item("nodes/f.nfn");
  auto              fn     = ContentPtr<NodeGraph>::make();
  fillFunction(*fn);
  deliverGraph(fnItem, std::move(fn));

  // The editor adds the node and refreshes the graph while it holds the item for writing.
  bool       refreshed = true;
  const auto edit      = [&](NodeGraph& g) {
    g.addNode(std::make_unique<FuncNode>(fnItem));
    refreshed = g.refresh();
  };
  ASSERT_EQ(fnItem.visit<NodeGraph>(edit, ProjectItem::Write), ProjectItem::Visited);
  // The call's own graph is the item being written, so the refresh has to fail and return rather
  // than build ports from it.
  EXPECT_FALSE(refreshed);
  // The node holds its own graph's item: taking it out again ends that cycle.
  const auto undo = [](NodeGraph& g) { g.takeNode(g.nodes.size() - 1); };
  fnItem.visit<NodeGraph>(undo, ProjectItem::Write);
}

TEST(FuncNode, RefreshWithoutAGraphEmptiesThePorts) {
  NodeGraph fn;
  fillFunction(fn);
  NodeGraph caller;
  FuncNode  call; // the null item holds no graph
  // Gives the call six ports first, so that there is something for the failed refresh to remove.
  call.collectArguments(fn);
  call.setProperty(2, Variant(Vec2{1, 1}));
  EXPECT_FALSE(call.refresh(caller));
  EXPECT_TRUE(call.inputs().empty());
  // A failed refresh drops the ports but keeps the values, so the user's input is still there once
  // a graph can be found again.
  EXPECT_EQ(call.inlineValues().size(), 6u);
}

// Fixture with one unconnected call in the records, ready to be emitted. Its function comes from a
// local graph through collectArguments, not from the item.
class FuncEmission : public DesignerTest::EmissionFixture {
  protected:
    void SetUp() override {
      fillFunction(fn);
      call       = &r.add<FuncNode>();
      call->item = DesignerTest::makeItem("f.nfn");
      call->collectArguments(fn);
      // The record was sized when the node was added, at which time the call had no ports. It has
      // to be sized again after collectArguments to get an entry for each port.
      r.rec(*call).inputs.resize(call->inputs().size());
    }

    NodeGraph fn;
    FuncNode* call = nullptr;
};

TEST_F(FuncEmission, OneConstantPerUnconnectedPortThenTheCall) {
  const ValueId result = r.emit(b, *call);
  // Six constants, the call, two implicit bindings, six argument bindings.
  ASSERT_EQ(bc.code.size(), 15u);
  // The 0.5 of "Amount" is spread over all four components. The other ports have no default and
  // become zero.
  const Vec4       expected[] = {{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                 {0, 0, 0, 0}};
  // An unset texture port is a colour standing in for a texture, hence its different class.
  const ValueClass classes[]  = {Col, Vec, Vec, Vec, Vec, Vec};
  for(size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(bc.code[i].op, Opcode::Constant) << i;
    EXPECT_EQ(bc.code[i].imm4, expected[i]) << i;
    // The constants take registers 0 to 5 in port order, which leaves register 6 for the result of
    // the call.
    EXPECT_EQ(bc.code[i].operands[0], vid(classes[i], uint16_t(i))) << i;
    EXPECT_EQ(bc.code[i].source, nullptr);
  }
  const auto& ins = bc.code[6];
  EXPECT_EQ(ins.op, Opcode::Call);
  EXPECT_EQ(ins.imm, 6u);
  EXPECT_EQ(ins.item, 0u);
  EXPECT_EQ(ins.source, call); // no source set: the node itself
  EXPECT_EQ(ins.operands[0], vid(Tex, 6));
  EXPECT_EQ(result, vid(Tex, 6));
  ASSERT_EQ(bc.items.size(), 1u);
  EXPECT_EQ(bc.items[0], call->item);
  // The two implicit inputs are bound first, which is why the arguments of a called graph start at
  // input register 2.
  EXPECT_EQ(bc.code[7].operands[0], vid(In, 0));
  EXPECT_EQ(bc.code[8].operands[0], vid(In, 1));
  for(size_t i = 0; i < 6; ++i) {
    // Argument bindings start at index 9, after six constants, the call and two implicit bindings.
    // Each one repeats the register of its constant and carries the argument's position as its
    // immediate.
    EXPECT_EQ(bc.code[9 + i].operands[0], bc.code[i].operands[0]);
    EXPECT_EQ(bc.code[9 + i].imm, i);
  }
}

TEST_F(FuncEmission, ValuesByPortWidth) {
  const ProjectItem image = DesignerTest::makeItem("e.png");
  call->setProperty(0, Variant(image));
  call->setProperty(1, Variant(Vec2{1, 2})); // not what a one-component port takes: zero
  call->setProperty(2, Variant(Vec2{1, 2}));
  call->setProperty(3, Variant(Vec3{1, 2, 3}));
  call->setProperty(4, Variant(Vec4{1, 2, 3, 4}));
  call->setProperty(5, Variant(2.f));
  auto& uv = r.add<TexCoordNode>();
  // Slot 4 now has both a stored value and a connection. The connection wins, so the Vec4 set
  // above does not appear in the code.
  r.connect(uv, 0, *call, 4);
  r.emit(b, *call);

  EXPECT_EQ(bc.code[0].op, Opcode::Image);
  EXPECT_EQ(bc.code[0].operands[0].valueClass, ValueClass::Texture);
  EXPECT_EQ(bc.code[0].item, 0u); // the image enters the table before the called graph
  EXPECT_EQ(bc.code[1].imm4, (Vec4{}));
  // A shorter vector is padded with zeros, whereas the single number in slot 5 is repeated in all
  // four components.
  EXPECT_EQ(bc.code[2].imm4, (Vec4{1, 2, 0, 0}));
  EXPECT_EQ(bc.code[3].imm4, (Vec4{1, 2, 3, 0}));
  EXPECT_EQ(bc.code[4].op, Opcode::TexCoord); // the connected port: its producer
  EXPECT_EQ(bc.code[5].imm4, (Vec4{2, 2, 2, 2}));
  EXPECT_EQ(bc.code[6].op, Opcode::Call);
  EXPECT_EQ(bc.code[6].item, 1u);
  ASSERT_EQ(bc.items.size(), 2u);
  EXPECT_EQ(bc.items[0], image);
}

TEST_F(FuncEmission, ATexturePortHoldingAColour) {
  call->setProperty(0, Variant(Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  r.emit(b, *call);
  EXPECT_EQ(bc.code[0].op, Opcode::Constant);
  // All four components reach the constant, and its class marks the colour as usable where a
  // texture is expected.
  EXPECT_EQ(bc.code[0].imm4, (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(bc.code[0].operands[0].valueClass, ValueClass::ColorTexture);
}

TEST_F(FuncEmission, TheCompilersCopyReportsTheEditedNode) {
  auto copy = Node::clone(*call);
  // The instruction has to name the node the user edits and not the copy it was emitted from, so
  // the source is set before emission.
  copy->setSource(call);
  Records r2;
  r2.emit(b, r2.adopt(std::move(copy)));
  EXPECT_EQ(bc.code[6].op, Opcode::Call);
  EXPECT_EQ(bc.code[6].source, call);
}

TEST_F(FuncEmission, ManyPorts) {
  NodeGraph wide;
  for(uint32_t i = 0; i < 14; ++i)
    wide.arguments.push_back(argument(&Types::vec1, "x", 100 + i, Variant(float(i))));
  // The record is not resized here, so it has no input entries for the 14 ports. Emission still
  // has to treat each of these ports as unconnected.
  Records r2;
  auto&   n = r2.add<FuncNode>();
  n.collectArguments(wide);
  r2.emit(b, n);
  ASSERT_EQ(bc.code.size(), 14u + 1 + 2 + 14);
  EXPECT_EQ(bc.code[14].imm, 14u);
  // The last binding must refer to the fourteenth constant, at index 13, which shows that no
  // argument was dropped.
  EXPECT_EQ(bc.code.back().operands[0], bc.code[13].operands[0]);
  EXPECT_EQ(bc.code[13].imm4, (Vec4{13, 13, 13, 13}));
}

TEST(FuncArgNode, BindsByPositionThenByIdentifier) {
  NodeGraph g;
  g.arguments.push_back(argument(&Types::vec2, "first", 7));
  g.arguments.push_back(argument(&Types::texture, "second", 9));
  // The number is a position. The first refresh looks up argument 1 and stores its id, 9; later
  // refreshes search by that id.
  FuncArgNode arg(1);
  EXPECT_EQ(arg.title(), "");
  EXPECT_EQ(arg.flags, Node::Compact);
  EXPECT_TRUE(arg.refresh(g));
  EXPECT_EQ(arg.title(), "arg:second");
  EXPECT_EQ(arg.argId, 9u);
  EXPECT_EQ(arg.valid, uint8_t(TypeDimension::Texture));
  EXPECT_EQ(arg.outputs()[0].type, &Types::texture);

  // Reordered: the node follows its argument.
  std::swap(g.arguments[0], g.arguments[1]);
  arg.refresh(g);
  EXPECT_EQ(arg.index, 0u);
  EXPECT_EQ(arg.title(), "arg:second");

  // Deleted: unbound, and it stays so when saved and loaded.
  g.arguments.erase(g.arguments.begin());
  arg.refresh(g);
  EXPECT_EQ(arg.title(), "<invalid>");
  EXPECT_EQ(arg.valid, 0);
  // The output keeps its last type while the node is unbound, although the valid mask is cleared.
  EXPECT_EQ(arg.outputs()[0].type, &Types::texture);
  const std::string text = saveNode(arg);
  // The saved id is the largest unsigned 64-bit number, which cannot match a position in the
  // graph. That is what keeps the node from binding to another argument after loading.
  EXPECT_NE(text.find("\"id\":18446744073709551615"), std::string::npos) << text;
  auto back = loadNode(text);
  back->refresh(g);
  EXPECT_EQ(back->title(), "<invalid>");

  auto third = loadNode(R"({"type": "arg", "id": 3})");
  // Until a refresh binds the node, the "id" from a file is held as a position, and saving writes
  // the same number back.
  EXPECT_EQ(static_cast<FuncArgNode&>(*third).index, 3u);
  EXPECT_NE(saveNode(*third).find("\"id\":3\n}"), std::string::npos);
  auto missing = loadNode(R"({"type": "arg"})");
  missing->refresh(g);
  // Without an "id" the position is 0, and "first" is the argument left there after the deletion.
  EXPECT_EQ(missing->title(), "arg:first");
}

class FuncArgBox : public DesignerTest::WithMetrics {};

TEST_F(FuncArgBox, CaptionIsCutAndTheBoxIsAtLeast100Wide) {
  NodeGraph g;
  g.arguments.push_back(argument(&Types::vec1, std::string(100, 'n').c_str(), 3));
  FuncArgNode arg;
  arg.refresh(g);
  // The caption is cut to 63 characters, of which "arg:" takes four.
  EXPECT_EQ(arg.title(), "arg:" + std::string(59, 'n'));
  FuncArgNode shortName;
  g.arguments[0].name = "a";
  shortName.refresh(g);
  // At 7 units a character "arg:a" is 35 wide, well under the minimum. The 63 characters of the
  // long caption need 441.
  EXPECT_EQ(shortName.size().w, 100); // raised to at least 100
  // The long node was not refreshed after the rename, so it is still measured with its old
  // caption.
  EXPECT_GT(arg.size().w, 100);
}

TEST(FuncArgNode, Emission) {
  NodeGraph g;
  g.arguments.push_back(argument(&Types::vec1, "a", 3));
  g.arguments.push_back(argument(&Types::vec1, "b", 4));
  Records r;
  auto&   bound = r.add<FuncArgNode>();
  bound.index   = 1;
  bound.refresh(g);
  auto& unbound = r.add<FuncArgNode>();
  // There are two arguments, so position 5 finds nothing and the node stays unbound.
  unbound.index = 5;
  unbound.refresh(g);

  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  // Position 1 plus the two implicit inputs gives input register 3. Reading an argument needs no
  // instruction.
  EXPECT_EQ(r.emit(b, bound), vid(In, 3));
  EXPECT_TRUE(bc.code.empty());
  // An unbound node yields a zero constant instead of failing. Its register 0 shows that the bound
  // node used up none.
  EXPECT_EQ(r.emit(b, unbound), vid(Vec, 0));
  ASSERT_EQ(bc.code.size(), 1u);
  EXPECT_EQ(bc.code[0].op, Opcode::Constant);
  EXPECT_EQ(bc.code[0].noThumbnail, 1);
  EXPECT_EQ(bc.code[0].imm4, (Vec4{}));
  EXPECT_EQ(bc.code[0].source, nullptr);
}

TEST(FuncArgNode, NodesOfOneArgumentAreOneExpression) {
  NodeGraph g;
  g.arguments.push_back(argument(&Types::vec1, "t", 3));
  g.arguments.push_back(argument(&Types::vec1, "u", 4));
  Records r;
  auto&   t1 = r.add<FuncArgNode>();
  auto&   t2 = r.add<FuncArgNode>();
  auto&   u  = r.add<FuncArgNode>();
  u.index    = 1;
  for(auto* n : {&t1, &t2, &u})
    n->refresh(g);
  // Equality depends on the argument and not on the node object. Two nodes at position 0 match,
  // while the one at position 1 differs although its type is the same.
  EXPECT_TRUE(sameExpression(&r.rec(t1), &r.rec(t2)));
  EXPECT_FALSE(sameExpression(&r.rec(t1), &r.rec(u)));
}

TEST(FuncReturn, StoresItsValueInChannelZero) {
  Records r;
  auto&   ret = r.add<FuncReturn>();
  EXPECT_EQ(ret.flags, Node::Compact);
  EXPECT_EQ(ret.title(), "Return");
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  // A return node has no value of its own, so it hands back the empty id. Its effect is the store
  // instruction.
  EXPECT_EQ(r.emit(b, ret), ValueId{});
  ASSERT_EQ(bc.code.size(), 2u);
  EXPECT_EQ(bc.code[0].op, Opcode::Constant);
  EXPECT_EQ(bc.code[0].operands[0], vid(Vec, 0));
  EXPECT_EQ(bc.code[1].op, Opcode::StoreOutput);
  EXPECT_EQ(bc.code[1].operands[0], vid(Vec, 0));
  EXPECT_EQ(bc.code[1].imm, 0u);
  EXPECT_EQ(bc.code[1].noThumbnail, 0);
  EXPECT_EQ(bc.code[1].source, nullptr);

  Records r2;
  auto&   ret2 = r2.add<FuncReturn>();
  auto&   v    = r2.add<Vec1Node>();
  r2.connect(v, 0, ret2, 0);
  MaterialBytecode          bc2;
  MaterialBytecode::Builder b2(bc2);
  r2.emit(b2, ret2);
  ASSERT_EQ(bc2.code.size(), 2u);
  EXPECT_EQ(bc2.code[0].source, &v);
  // The store reads the register written by the connected node, and no constant is emitted for the
  // port.
  EXPECT_EQ(bc2.code[1].operands[0], bc2.code[0].operands[0]);
}

TEST(LayerMaskNode, ReadsTheFirstImplicitInput) {
  Records                   r;
  auto&                     a = r.add<LayerMaskNode>();
  auto&                     c = r.add<LayerMaskNode>();
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  EXPECT_EQ(r.emit(b, a), vid(In, 0));
  EXPECT_EQ(r.emit(b, c), vid(In, 0));
  EXPECT_TRUE(bc.code.empty());
  // Both nodes name the same input register, so emitting them uses neither code nor registers.
  EXPECT_EQ(b.registersUsed(), 0u);

  EXPECT_EQ(a.flags, Node::Compact);
  EXPECT_TRUE(a.properties().empty());
  EXPECT_THROW(a.property(0), std::runtime_error);
  a.x = 5;
  EXPECT_EQ(saveNode(a), "{\n \"type\":\"layer_mask\",\n \"x\":5,\n \"y\":0\n}");
}

}
