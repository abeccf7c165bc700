/*
 * Exercises whole graphs as text: parsing into nodes, frames, arguments and connections, and
 * writing them back. loadGraph and saveGraph run the graph's own reader and writer over memory, so
 * a project is set up only where an argument refers to an image. Bad input has to leave a usable
 * graph, with the faulty parts dropped or replaced by defaults. The later tests fix the exact text
 * that is written, compare a second save with the first, and check how colliding argument ids are
 * resolved.
 */
#include "designer/nodegraph.h"

#include "designer/mathnode.h"
#include "designer/nodekinds.h"
#include "designer/pbroutnode.h"
#include "designer/vecnode.h"
#include "platform/core/iodevice.h"
#include "platform/core/log.h"
#include "tests/designer/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Designer;

std::string saveGraph(const NodeGraph& g) {
  std::vector<uint8_t> out;
  Tempest::MemWriter   dev(out);
  g.save(dev);
  return std::string(out.begin(), out.end());
}

// The constructor does the whole parse. For broken text it still yields a graph and reports the
// damage through the unreadable flag, so callers need no error path.
std::unique_ptr<NodeGraph> loadGraph(std::string_view text) {
  Tempest::MemReader dev(text);
  return std::make_unique<NodeGraph>(dev);
}

class GraphFile : public ::testing::Test {
  protected:
    void SetUp() override {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode, const char* msg) { log.emplace_back(msg); });
    }
    // The callback captures this fixture, so it has to be removed before the fixture is destroyed;
    // a later log message would otherwise write into a dead vector.
    void                     TearDown() override { Tempest::Log::setOutputCallback({}); }
    std::vector<std::string> log;
};

TEST_F(GraphFile, EmptyOrBrokenFilesGiveTheDefaultGraph) {
  struct Case {
      const char* text;
      bool        unreadable;
  };
  // An empty file gives the same default graph as a broken one but is not marked unreadable. Valid
  // JSON with an array at the top is marked, because a graph has to be an object.
  const Case cases[] = {{"", false}, {"not json", true}, {"[1, 2]", true}, {"{\"nodes\": [}", true}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto g = loadGraph(c.text);
    ASSERT_EQ(g->nodes.size(), 1u);
    EXPECT_EQ(g->nodes[0]->kind(), NodeKind::PbrOut);
    EXPECT_TRUE(g->connections.empty());
    EXPECT_TRUE(g->arguments.empty());
    EXPECT_EQ(g->exportWidth, 512);
    EXPECT_EQ(g->unreadable, c.unreadable);
  }
  // An object without a nodes key is readable and still receives the default node.
  auto ok = loadGraph("{}");
  EXPECT_FALSE(ok->unreadable);
  EXPECT_EQ(ok->nodes.size(), 1u);
}

TEST_F(GraphFile, ExportSize) {
  struct Case {
      const char* text;
      int32_t     w, h;
  };
  // Width and height are accepted or refused together: a width of 256 with no height gives 512 by
  // 512, not 256 by 512. 1 and 16384 are accepted, while negative, fractional and far larger
  // values bring back the default.
  const Case cases[] = {
      {R"({"export": {"w": 256, "h": 128}})", 256, 128},
      {R"({"export": {"w": 256}})", 512, 512},
      {R"({"export": {"w": -4, "h": 128}})", 512, 512},
      {R"({"export": {"w": 100000, "h": 128}})", 512, 512},
      {R"({"export": {"w": 16384, "h": 1}})", 16384, 1},
      {R"({"export": {"w": 2.5, "h": 128}})", 512, 512},
      {R"({})", 512, 512},
  };
  for(const Case& c : cases) {
    auto g = loadGraph(c.text);
    EXPECT_EQ(g->exportWidth, c.w) << c.text;
    EXPECT_EQ(g->exportHeight, c.h) << c.text;
  }
}

TEST_F(GraphFile, UnknownNodeTypesDoNotRewireConnections) {
  // Node 1 is of no known kind: the connection 2 -> 3 must still join the vec1 and the add,
  // and the connection from node 1 must go.
  auto g = loadGraph(R"({"nodes": [
      {"type": "pbr_out"}, {"type": "Vec1"}, {"type": "vec1"}, {"type": "add"}, {"type": ""}],
    "connections": [
      {"producer": 2, "prod_slot": 0, "consumer": 3, "cons_slot": 1},
      {"producer": 1, "prod_slot": 0, "consumer": 3, "cons_slot": 0},
      {"producer": 3, "prod_slot": 0, "consumer": 0, "cons_slot": 0},
      {"producer": 4, "prod_slot": 0, "consumer": 0, "cons_slot": 1},
      {"producer": 9, "prod_slot": 0, "consumer": 0, "cons_slot": 1}]})");
  // Nodes 0, 2 and 3 of the file remain and become 0, 1 and 2. "Vec1" is unknown because kind
  // names are case-sensitive.
  ASSERT_EQ(g->nodes.size(), 3u);
  EXPECT_EQ(g->nodes[1]->kind(), NodeKind::Vec1);
  EXPECT_EQ(g->nodes[2]->kind(), NodeKind::Add);
  // Each connection lists the producer's index, slot and port id, then the same for the consumer.
  // The file's 2 -> 3 is therefore 1 -> 2 here, and 3 -> 0 is 2 -> 0. Producer 4 has an empty type
  // and producer 9 does not exist, so both connections go.
  EXPECT_EQ(g->connections, (std::vector<Connection>{{1, 0, 0, 2, 1, 0}, {2, 0, 0, 0, 0, 0}}));
}

TEST_F(GraphFile, ConnectionRules) {
  // Port ids are treated more mildly than slots: the "x" for cons_uniq reads as 0 and the
  // connection stays, with its prod_uniq of 5, whereas a string as slot drops the whole
  // connection.
  auto g = loadGraph(R"({"nodes": [{"type": "pbr_out"}, {"type": "vec1"}, {"type": "add"}],
    "connections": [
      {"producer": 1, "prod_slot": 0, "consumer": 2, "cons_slot": 7},
      {"producer": 1, "prod_slot": 1, "consumer": 2, "cons_slot": 0},
      {"producer": 1, "prod_slot": 0, "consumer": 2, "cons_slot": "0"},
      {"producer": -1, "prod_slot": 0, "consumer": 2, "cons_slot": 0},
      {"producer": 1, "prod_slot": 0, "prod_uniq": 5, "consumer": 2, "cons_slot": 0, "cons_uniq": "x"},
      {"producer": 2, "prod_slot": 0, "consumer": 0, "cons_slot": 3},
      {"producer": 1, "prod_slot": 0, "consumer": 0, "cons_slot": 3}]})");
  // Slot 7 of an add, output 1 of a vec1, a string slot and a negative index are dropped;
  // of two connections into one input the last one wins.
  EXPECT_EQ(g->connections, (std::vector<Connection>{{1, 0, 5, 2, 0, 0}, {1, 0, 0, 0, 3, 0}}));
}

TEST_F(GraphFile, FramesNeedAnArea) {
  auto g = loadGraph(R"({"frames": [{"name": "a", "x": 1, "y": 2, "w": 3, "h": 4},
    {"name": "flat", "w": 10, "h": 0}, {"x": 5, "w": 1, "h": 1}, 7]})");
  // The frame of height 0 and the bare number 7 are skipped. A missing name or coordinate does not
  // cost a frame its place.
  ASSERT_EQ(g->frames.size(), 2u);
  EXPECT_EQ(g->frames[0].name, "a");
  EXPECT_EQ(g->frames[0].y, 2);
  EXPECT_EQ(g->frames[0].h, 4);
  EXPECT_EQ(g->frames[1].name, "");
  EXPECT_EQ(g->frames[1].x, 5);
}

TEST_F(GraphFile, Arguments) {
  const ItemFixture::TestProject project({"images/t.png"});
  const ProjectItem              tex = project.item("images/t.png");
  ASSERT_NE(tex, ProjectItem());
  // The entries are read in order, and an id already used by an earlier one is the one that
  // changes.
  auto g = loadGraph(R"({"args": [
    {"type": "int1", "name": "count", "uniqId": 3, "default": 3},
    {"type": "vec2", "name": "a", "uniqId": 3, "default": [1, 2], "min": [0, 0], "max": [2, 1]},
    {"type": "enum", "name": "mode", "uniqId": 0, "enum": ["One", "Two"], "default": 1},
    {"type": "texture", "name": "tex", "uniqId": 9, "default": "p:images/t.png"},
    {"type": "wobble", "name": "odd", "uniqId": 10},
    {"type": "vec3", "name": "c", "uniqId": 11, "default": 2, "max": "x"},
    {"type": "ivec4", "name": "v", "uniqId": 12, "default": [1, 2, 3, 4, 5]}]})");
  // All seven entries survive: an unknown type, an unusable value or a taken id is replaced, not a
  // reason to drop the argument.
  ASSERT_EQ(g->arguments.size(), 7u);
  const auto& a = g->arguments;
  EXPECT_EQ(a[0].type, &Types::int1);
  EXPECT_EQ(a[0].name, "count");
  EXPECT_EQ(a[0].defaultValue, Variant(3.f)); // an integer default reads as a float
  EXPECT_EQ(a[1].uniqId, 4u);                 // 3 was taken
  EXPECT_EQ(a[1].defaultValue, Variant(Vec2{1, 2}));
  EXPECT_EQ(a[1].max, (Vec4{2, 1, 0, 0}));
  EXPECT_EQ(a[2].type, &Types::enumeration);
  // An id of 0 counts as unset and is replaced; the test does not predict the new value.
  EXPECT_NE(a[2].uniqId, 0u);
  EXPECT_EQ(a[2].enumItems, (std::vector<std::string>{"One", "Two"}));
  // The file gives a default of 1, but an enum argument does not keep one.
  EXPECT_TRUE(a[2].defaultValue.isEmpty());
  EXPECT_EQ(a[3].defaultValue, Variant(tex));
  // An unknown type falls back to texture and is logged once, while the argument keeps its place
  // in the list.
  EXPECT_EQ(a[4].type, &Types::texture);
  EXPECT_EQ(std::count(log.begin(), log.end(), "invalid argument type detected"), 1);
  // A single number fills only the first component, as it does for vector nodes.
  EXPECT_EQ(a[5].defaultValue, Variant(Vec3{2, 0, 0}));
  // A max of the wrong type falls back to all ones, whereas the two-element max above leaves its
  // missing components at 0.
  EXPECT_EQ(a[5].max, (Vec4{1, 1, 1, 1}));
  EXPECT_EQ(a[6].type, &Types::ivec4);
  EXPECT_EQ(a[6].defaultValue, Variant(Vec4{1, 2, 3, 4}));
  // Ids changed during the load must also differ from those further down the file.
  for(size_t i = 0; i < a.size(); ++i)
    for(size_t k = i + 1; k < a.size(); ++k)
      EXPECT_NE(a[i].uniqId, a[k].uniqId);
}

TEST_F(GraphFile, ArgumentsWriteTheirDefaultsAndRanges) {
  NodeGraph g;
  Argument  v2;
  v2.type         = &Types::vec2;
  v2.name         = "a";
  v2.uniqId       = 1;
  v2.defaultValue = Variant(Vec2{0.5f, 0.25f});
  // Differs from v2 only in its id and in the first component of max, which is enough for the
  // range to be written.
  Argument ranged = v2;
  ranged.uniqId   = 2;
  ranged.max      = Vec4{2, 1, 1, 1};
  Argument i1;
  i1.type         = &Types::int1;
  i1.uniqId       = 3;
  i1.defaultValue = Variant(int32_t(3));
  i1.min          = Vec4{-1, 0, 0, 0};
  Argument e;
  e.type      = &Types::enumeration;
  e.uniqId    = 4;
  e.enumItems = {"x", "y"};
  Argument empty;
  empty.type   = &Types::vec4;
  empty.uniqId = 5;
  // This range is not the default, but the argument has no default value, so the range is expected
  // to be left out.
  empty.min    = Vec4{-1, -1, -1, -1};
  g.arguments  = {v2, ranged, i1, e, empty};

  const std::string text = saveGraph(g);
  const auto        pos  = [&](const char* s, size_t from = 0) { return text.find(s, from); };
  EXPECT_NE(pos("\"default\":[0.5, 0.25]"), std::string::npos);
  // Searching from id 1 and from id 2 finds the same "min", so the first argument wrote none of
  // its own: a default range is omitted.
  EXPECT_EQ(pos("\"min\"", pos("\"uniqId\":1")), pos("\"min\"", pos("\"uniqId\":2")));
  EXPECT_NE(pos("\"max\":[2, 1]"), std::string::npos);
  // One changed bound brings out both: max is still 1 but is written next to the min of -1.
  // Single-component values have no brackets.
  EXPECT_NE(pos("\"default\":3,\n   \"min\":-1,\n   \"max\":1"), std::string::npos) << text;
  EXPECT_NE(pos("\"enum\": [\n    \"x\",\n    \"y\"\n   ]"), std::string::npos) << text;
  // No default: no range either.
  EXPECT_EQ(text.find("\"min\"", pos("\"uniqId\":5")), std::string::npos);

  auto back = loadGraph(text);
  ASSERT_EQ(back->arguments.size(), 5u);
  EXPECT_EQ(back->arguments[0].defaultValue, v2.defaultValue);
  // A vec2 writes two components of its range, so the ones in the last two places come back as 0.
  EXPECT_EQ(back->arguments[1].max, (Vec4{2, 1, 0, 0}));
  // The integer default is written as 3 and read as a float, which is why it is not compared with
  // i1.defaultValue.
  EXPECT_EQ(back->arguments[2].defaultValue, Variant(3.f));
  EXPECT_EQ(back->arguments[2].min, (Vec4{-1, 0, 0, 0}));
  EXPECT_EQ(back->arguments[3].enumItems, e.enumItems);
  // The min of -1 was not saved, so loading gives zeros.
  EXPECT_EQ(back->arguments[4].min, (Vec4{0, 0, 0, 0}));
}

TEST_F(GraphFile, DocumentLayout) {
  NodeGraph g;
  g.displayedName = "My \"mat\"";
  g.setExportSize(256, 64);
  g.nodes[0]->x = 3;
  g.addNode(std::make_unique<Vec1Node>());
  g.addConnection(g.nodes[1].get(), 0, g.nodes[0].get(), 2);
  // The final 1 marks the frame as selected. Selection is not part of the document and does not
  // show up in the text below.
  g.frames.push_back(Frame{"grp", 1, 2, 3, 4, 1});
  // The whole text is compared, which fixes the order of sections and keys, the indentation, the
  // escaping of quotes and the empty list for args.
  EXPECT_EQ(saveGraph(g), R"({
 "display": {
  "name":"My \"mat\""
 },
 "export": {
  "w":256,
  "h":64
 },
 "args": [],
 "nodes": [
  {
   "type":"pbr_out",
   "x":3,
   "y":0
  },
  {
   "type":"vec1",
   "x":0,
   "y":0,
   "val":0
  }
 ],
 "frames": [
  {
   "name":"grp",
   "x":1,
   "y":2,
   "w":3,
   "h":4
  }
 ],
 "connections": [
  {
   "producer":1,
   "prod_slot":0,
   "prod_uniq":0,
   "consumer":0,
   "cons_slot":2,
   "cons_uniq":0
  }
 ]
})");
}

TEST_F(GraphFile, EveryKindSurvivesASaveAndALoad) {
  NodeGraph g;
  // The default output node is removed so that node indices match those of kinds.
  g.nodes.clear();
  std::vector<NodeKind> kinds;
  for(const auto& e : kindTable()) {
    if(e.create == nullptr)
      continue;
    auto n = Node::createByKind(e.id);
    // Positions derive from the id, so a node that ends up in another's place shows in x as well
    // as in its kind.
    n->x   = int32_t(e.id) * 10;
    n->y   = -int32_t(e.id);
    g.addNode(std::move(n));
    kinds.push_back(e.id);
  }
  // Connect each node's first output to the next node's first input where both exist.
  for(size_t i = 0; i + 1 < g.nodes.size(); ++i)
    g.addConnection(g.nodes[i].get(), 0, g.nodes[i + 1].get(), 0);
  // The results of addConnection are ignored above, since kinds lacking an output or input refuse.
  // Without this check, a loop that connected nothing would leave two empty lists to compare
  // equal.
  ASSERT_FALSE(g.connections.empty());

  const std::string text = saveGraph(g);
  auto              back = loadGraph(text);
  ASSERT_EQ(back->nodes.size(), kinds.size());
  for(size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(back->nodes[i]->kind(), kinds[i]);
    EXPECT_EQ(back->nodes[i]->x, int32_t(kinds[i]) * 10);
  }
  EXPECT_EQ(back->connections, g.connections);
  EXPECT_EQ(saveGraph(*back), text);
}

}

namespace {

// Builds the text by hand because the colliding ids have to reach the loader unchanged.
std::string argumentsFile(const std::vector<uint32_t>& ids) {
  std::string text = R"({"args": [)";
  for(size_t i = 0; i < ids.size(); ++i)
    text += (i != 0 ? "," : "") + std::string(R"({"type": "float1", "name": "a", "uniqId": )") +
            std::to_string(ids[i]) + "}";
  return text + "]}";
}

}

// Colliding ids are raised to the next free one, exactly as an argument added to the list
// would be; a file of thousands of one id loads in linear time.
TEST_F(GraphFile, CollidingArgumentIdsTakeTheNextFreeOne) {
  // The largest 32-bit value: the search for a free id goes on at 1 after it, as 0 means no id.
  const uint32_t top = 4294967295u;
  // Traced by hand, the third case gives 3, 4, 5, 6, 7, 8, 9: the second 3 takes 4, which pushes
  // the real 4 to 5, and so on. The last case gives the top value, then 1, 2 and 3.
  const struct {
      const char*           what;
      std::vector<uint32_t> ids;
  } cases[] = {
      {"no collision", {5, 9, 2}},
      {"a run of one id", {7, 7, 7, 7}},
      {"collisions landing on later ids", {3, 3, 4, 3, 6, 5, 4}},
      {"chains that meet", {10, 20, 10, 11, 19, 19, 19, 10}},
      {"past the largest id back to 1", {top, top, top, 1}},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Argument> expected;
    for(const uint32_t id : c.ids) {
      Argument a;
      // The expected ids come from the one-at-a-time rule, each checked against those accepted
      // before it. The random value of 0 plays no part, since every requested id is nonzero.
      a.uniqId = NodeGraph::uniqueArgumentId(expected, id, 0);
      expected.push_back(a);
    }
    const auto g = loadGraph(argumentsFile(c.ids));
    ASSERT_EQ(g->arguments.size(), expected.size());
    for(size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(g->arguments[i].uniqId, expected[i].uniqId) << i;
  }

  // The ids become 42 to 8041. Walking the run again for each argument would take about 8000 *
  // 8000 / 2 = 32 million steps.
  const auto g = loadGraph(argumentsFile(std::vector<uint32_t>(8000, 42)));
  ASSERT_EQ(g->arguments.size(), 8000u);
  // The assertion stops at the first wrong id instead of reporting thousands of failures.
  for(uint32_t i = 0; i < 8000; ++i)
    ASSERT_EQ(g->arguments[i].uniqId, 42 + i);
}
