/*
 * Pins down single nodes outside any graph: the geometry of their boxes, pins and labels, creation
 * by name or id, cloning, property conversion, and the JSON they read and write. The layout tests
 * run on a metrics fixture because label widths feed into box widths; the others build nodes
 * directly. The JSON tests go through loadNode and saveNode, and one of them walks the kind table
 * so that a newly added kind is covered without further work.
 */
#include "designer/comparenode.h"
#include "designer/condnode.h"
#include "designer/maskoutnode.h"
#include "designer/mathnode.h"
#include "designer/nodekinds.h"
#include "designer/pbroutnode.h"
#include "designer/rgbamergenode.h"
#include "designer/rgbasplitnode.h"
#include "designer/texcoordnode.h"
#include "designer/texturenode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"

#include "tests/designer/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace Designer;
using DesignerTest::loadNode;
using DesignerTest::saveNode;

class NodeLayout : public DesignerTest::WithMetrics {};

TEST_F(NodeLayout, BoxSizes) {
  struct Case {
      NodeKind kind;
      Size     size;
  };
  const Case cases[] = {
      {NodeKind::Abs, {40, 40}},         // "abs": compact, one row, at least 40 high
      {NodeKind::Add, {60, 60}},         // "+": compact, two rows
      {NodeKind::Eq, {60, 60}},          // "="
      {NodeKind::Vec1, {58, 40}},        // "0", its output labelled "value"
      {NodeKind::PbrOut, {138, 227}},    // "pbr_out": seven rows under a title bar; "Ambient occlusion" is 119 wide
      {NodeKind::Cond, {98, 107}},       // "Switch": three rows, "Condition" 63 wide
      {NodeKind::Texture, {100, 122}},   // texture
      {NodeKind::RgbaSplit, {100, 147}}, // preview shown: 100 wide, at least 122 high; four output rows
      {NodeKind::RgbaMerge, {100, 147}}, {NodeKind::TexCoord, {78, 40}}, // "Texcoord" 56 wide
  };
  for(const Case& c : cases) {
    auto n = Node::createByKind(c.kind);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->size(), c.size) << kindName(c.kind);
  }
}

TEST_F(NodeLayout, PinsAndLabels) {
  AbsNode abs; // compact, one input, one output, 40 x 40
  // Rectangles are relative to the box's top-left corner, not to the graph. Pins are 10 by 10 and
  // centred on the box edge, so half of each sticks out: the input spans x -5 to 5, the output 35
  // to 45 around the right edge at 40.
  EXPECT_EQ(abs.inputPinRect(0), (Rect{-5, 15, 10, 10}));
  EXPECT_EQ(abs.outputPinRect(0), (Rect{35, 15, 10, 10}));
  EXPECT_EQ(abs.inputLabelRect(0), (Rect{0, 7, 10, 26}));
  for(size_t i = 0; i < 3; ++i)
    EXPECT_EQ(abs.outputLabelRect(i), (Rect{30, 0, 10, 40})); // the whole right quarter

  AddNode add; // compact, two inputs: one row apart
  // The pin centres lie at y 17 and 43, one row of 26 apart and symmetrical about 30, the middle
  // of the box.
  EXPECT_EQ(add.inputPinRect(0), (Rect{-5, 12, 10, 10}));
  EXPECT_EQ(add.inputPinRect(1), (Rect{-5, 38, 10, 10}));
  EXPECT_EQ(add.inputLabelRect(1), (Rect{0, 30, 15, 26}));

  CondNode cond; // title bar, three inputs, one output
  EXPECT_EQ(cond.inputPinRect(0), (Rect{-5, 34, 10, 10}));
  EXPECT_EQ(cond.inputPinRect(2), (Rect{-5, 86, 10, 10}));
  EXPECT_EQ(cond.outputPinRect(0), (Rect{93, 59, 10, 10})); // centred below the title bar
  EXPECT_EQ(cond.outputLabelRect(0), (Rect{41, 51, 57, 26}));
  EXPECT_EQ(cond.inputLabelRect(1), (Rect{0, 52, 57, 26}));

  TextureNode tex;
  // The part below the title bar runs from y 22 to 122, so its middle is 72 and the pin starts at
  // 67.
  EXPECT_EQ(tex.outputPinRect(0), (Rect{95, 67, 10, 10}));
  EXPECT_EQ(tex.outputLabelRect(0), (Rect{0, 22, 100, 100}));

  // A node's x and y are its centre. Half of the 100 by 122 box is taken off: 10 - 50 = -40 and 20
  // - 61 = -41.
  tex.x = 10;
  tex.y = 20;
  EXPECT_EQ(tex.topLeft(), (Point{-40, -41}));
  EXPECT_EQ(tex.rect(), (Rect{-40, -41, 100, 122}));
}

TEST(NodeKinds, Registry) {
  auto pbr = Node::create("pbr_out");
  ASSERT_NE(pbr, nullptr);
  EXPECT_NE(dynamic_cast<PbrOutNode*>(pbr.get()), nullptr);
  EXPECT_EQ(pbr->kind(), NodeKind::PbrOut);
  // Lookup by name is exact, with no case folding or trimming, and an unknown name gives null
  // rather than an exception.
  EXPECT_EQ(Node::create(""), nullptr);
  EXPECT_EQ(Node::create("PBR_OUT"), nullptr);
  EXPECT_EQ(Node::create("pbr_out "), nullptr);
  // These names do not follow their enumerators. Saved graphs identify a node by this name, so
  // correcting a spelling would make existing files lose their nodes.
  EXPECT_EQ(kindName(NodeKind::FractialNoise), "fractal_noise");
  EXPECT_EQ(kindName(NodeKind::Crystal2), "crystal1");
  EXPECT_EQ(kindName(NodeKind::Invalid), "");
  EXPECT_EQ(Node::createByKind(NodeKind::Invalid), nullptr);
  // Valid ids run from 0 to 79, which makes 80 the first one past the table.
  EXPECT_EQ(Node::createByKind(NodeKind(80)), nullptr);

  // Creating every kind by name and by id is the catalogue's test.
  const auto table = kindTable();
  ASSERT_EQ(table.size(), 80u);
  // Each entry has to sit at the index equal to its id, so a kind inserted out of order fails
  // here.
  for(size_t id = 0; id < table.size(); ++id)
    EXPECT_EQ(size_t(table[id].id), id);
}

TEST(NodeKinds, VectorTitleShowsItsValue) {
  Vec1Node v;
  // 0.1f has no exact binary form; the title has to show the short decimal, not digits such as
  // 0.100000001.
  v.setProperty(0, Variant(0.1f));
  EXPECT_EQ(v.title(), "0.1");
}

TEST(NodeKinds, CloneCopiesAndSharesNothing) {
  auto merge         = std::make_unique<RgbaMergeNode>();
  // The fields are changed first because a clone that merely created a fresh node of the same kind
  // could otherwise pass.
  merge->x           = 5;
  merge->y           = -7;
  merge->selected    = 1;
  merge->flags       = 0;
  merge->channels[1] = DesignerTest::makeItem("g.png");
  auto copy          = Node::clone(*merge);
  ASSERT_NE(copy, nullptr);
  auto* m = dynamic_cast<RgbaMergeNode*>(copy.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->x, 5);
  EXPECT_EQ(m->y, -7);
  EXPECT_EQ(m->selected, 1);
  EXPECT_EQ(m->flags, 0);
  EXPECT_EQ(m->channels[1], merge->channels[1]);

  SubNode sub;
  sub.clamp = 0;
  auto c    = Node::clone(sub);
  EXPECT_EQ(c->kind(), NodeKind::Sub);
  EXPECT_FALSE(c->clampResult());

  Vec3Node vec;
  vec.setProperty(0, Variant(Vec3{1, 2, 3}));
  auto cv = Node::clone(vec);
  // The source changes after the clone was taken: shared storage would make the copy read 4, 5, 6.
  vec.setProperty(0, Variant(Vec3{4, 5, 6}));
  EXPECT_EQ(*cv->property(0).getVec3(), (Vec3{1, 2, 3}));
}

TEST(NodeKinds, PropertiesAcceptOnlyTheirKinds) {
  MulNode mul;
  // The clamp flag is set through a float: zero turns it off and other values turn it on.
  mul.setProperty(0, Variant(0.f));
  EXPECT_FALSE(mul.clampResult());
  mul.setProperty(0, Variant(0.5f));
  EXPECT_TRUE(mul.clampResult());
  // The flag is turned off first so that the next check shows NaN turning it on. NaN compares
  // unequal to zero, hence it counts as true.
  mul.setProperty(0, Variant(0.f));
  mul.setProperty(0, Variant(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(mul.clampResult());
  mul.setProperty(0, Variant(int32_t(0))); // not a float: unchanged
  EXPECT_TRUE(mul.clampResult());
  EXPECT_EQ(*mul.property(0).getFloat(), 1.f);

  Vec2Node v2;
  // A wider vector is cut to the node's two components. The bool set afterwards is refused and
  // leaves 1, 2 in place.
  v2.setProperty(0, Variant(Vec4{1, 2, 3, 4}));
  EXPECT_EQ(*v2.property(0).getVec2(), (Vec2{1, 2}));
  v2.setProperty(0, Variant(true));
  EXPECT_EQ(*v2.property(0).getVec2(), (Vec2{1, 2}));

  RgbaMergeNode merge;
  // The four channels are properties 0 to 3, so 4 is one past the end: reading it gives an empty
  // value and writing it changes no channel.
  EXPECT_TRUE(merge.property(4).isEmpty());
  merge.setProperty(4, Variant(DesignerTest::makeItem("x.png")));
  for(const auto& ch : merge.channels)
    EXPECT_EQ(ch, ProjectItem());
  RgbaSplitNode split;
  EXPECT_TRUE(split.property(1).isEmpty());
  // No image was chosen, yet the property still holds an item value, unlike the empty value at
  // index 1.
  EXPECT_NE(split.property(0).getItem(), nullptr);

  PbrOutNode out;
  // This kind throws even at index 0 instead of returning an empty value, so callers have to go by
  // properties(). The round-trip loops below skip it for that reason.
  EXPECT_THROW(out.property(0), std::runtime_error);
  EXPECT_THROW(out.setProperty(0, Variant()), std::runtime_error);
  EXPECT_EQ(out.properties().size(), 0u); // nothing an editor could offer and then fail to read
  EXPECT_EQ(out.outputs().size(), 0u);
}

TEST(NodeJson, EveryKindRoundTrips) {
  const ItemFixture::TestProject project({"images/a.png"});
  const ProjectItem              img = project.item("images/a.png");
  ASSERT_NE(img, ProjectItem());
  for(const auto& e : kindTable()) {
    // Entries without a create function cannot be instantiated, so there is nothing to save.
    if(e.create == nullptr)
      continue;
    SCOPED_TRACE(e.name);
    auto n = Node::createByKind(e.id);
    n->x   = 12;
    n->y   = -34;
    // A value for every property that is not the default.
    for(size_t i = 0; i < n->properties().size() && e.id != NodeKind::PbrOut && e.id != NodeKind::MaskOut; ++i) {
      // All four components are set even for narrower kinds. The comparison after loading goes
      // through property(), which shows only the components the kind has.
      if(auto* v = dynamic_cast<VecNode*>(n.get()))
        v->value = Vec4{1.5f, 2.5f, 3.5f, 4.5f};
      else if(n->properties()[i].type == &Types::boolean)
        n->setProperty(i, Variant(0.f));
      else if(e.id != NodeKind::Cond)
        n->setProperty(i, Variant(img));
    }
    const std::string text = saveNode(*n);
    // The type has to be the first key: position 3 follows the opening brace, the line break and
    // one space.
    EXPECT_EQ(text.find(std::string("\"type\":\"") + e.name + "\""), 3u) << text;
    auto back = loadNode(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind(), e.id);
    EXPECT_EQ(back->x, 12);
    EXPECT_EQ(back->y, -34);
    EXPECT_EQ(back->title(), n->title());
    for(size_t i = 0; i < n->properties().size() && e.id != NodeKind::PbrOut && e.id != NodeKind::MaskOut; ++i)
      EXPECT_EQ(back->property(i), n->property(i)) << i;
    // A second save catches differences in keys that the accessors above do not read.
    EXPECT_EQ(saveNode(*back), text);
  }
}

TEST(NodeJson, MissingAndMistypedKeys) {
  struct Case {
      const char*                      json;
      std::function<void(const Node&)> check;
  };
  // Bad or missing keys cost only their own value, not the node. A missing clamp reads as false,
  // and so does a number in its place; a missing or fractional coordinate reads as 0.
  const Case cases[] = {
      {R"({"type": "mul", "x": 0, "y": 0})", [](const Node& n) { EXPECT_FALSE(n.clampResult()); }},
      {R"({"type": "mul", "clamp": 1})", [](const Node& n) { EXPECT_FALSE(n.clampResult()); }},
      {R"({"type": "abs", "clamp": true})", [](const Node& n) { EXPECT_TRUE(n.clampResult()); }},
      {R"({"type": "add", "y": 4})",
       [](const Node& n) {
         EXPECT_EQ(n.x, 0);
         EXPECT_EQ(n.y, 4);
       }},
      {R"({"type": "add", "x": 1.5})", [](const Node& n) { EXPECT_EQ(n.x, 0); }},
      {R"({"type": "vec2", "val": 5})",
       [](const Node& n) {
         // A single number fills the first component only and is not spread over the vector.
         EXPECT_EQ(*n.property(0).getVec2(), (Vec2{5, 0}));
       }},
      {R"({"type": "vec1", "val": [1, 2, 3]})",
       [](const Node& n) {
         // The raw value is checked because property() would hide a 2 or 3 kept beyond the kind's
         // single component.
         EXPECT_EQ(static_cast<const VecNode&>(n).value, (Vec4{1, 0, 0, 0}));
       }},
      {R"({"type": "vec4"})", [](const Node& n) { EXPECT_EQ(*n.property(0).getVec4(), (Vec4{})); }},
      {R"({"type": "vec3", "val": [1, "a", 3, 4]})",
       [](const Node& n) {
         // The string reads as 0 in its own place, so the 3 stays third instead of moving up.
         EXPECT_EQ(*n.property(0).getVec3(), (Vec3{1, 0, 3}));
       }},
      {R"({"type": "texture2d", "file": "nope:a.png"})",
       [](const Node& n) { EXPECT_EQ(static_cast<const TextureNode&>(n).item, ProjectItem()); }},
      {R"({"type": "rgba_merge", "a": "p:images/a.png"})",
       [](const Node& n) { EXPECT_EQ(static_cast<const RgbaMergeNode&>(n).channels[3], ProjectItem()); }},
  };
  // The image has to exist so that the rgba_merge case means something: its path would resolve if
  // the key "a" were read, but the fourth channel comes from "s".
  const ItemFixture::TestProject project({"images/a.png"});
  for(const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto n = loadNode(c.json);
    ASSERT_NE(n, nullptr);
    c.check(*n);
  }
}

TEST(NodeJson, KeysAndTheirOrder) {
  RgbaMergeNode     m;
  const std::string text = saveNode(m);
  // The fourth channel is written as "s" and an unset item as an empty string.
  EXPECT_EQ(
      text,
      "{\n \"type\":\"rgba_merge\",\n \"x\":0,\n \"y\":0,\n \"r\":\"\",\n \"g\":\"\",\n \"b\":\"\",\n \"s\":\"\"\n}");
  Vec3Node v;
  EXPECT_EQ(saveNode(v), "{\n \"type\":\"vec3\",\n \"x\":0,\n \"y\":0,\n \"val\":[0, 0, 0]\n}");
  AddNode add;
  // The flag is written even when it is true, since a missing clamp is read as false.
  EXPECT_EQ(saveNode(add), "{\n \"type\":\"add\",\n \"x\":0,\n \"y\":0,\n \"clamp\":true\n}");
}

}
