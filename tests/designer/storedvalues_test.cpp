// Properties and JSON of the filter and generator kinds: every kind keeps one value per
// input (and a few pinless ones), offers it under its property index and keeps it in files.

#include "designer/commands.h"
#include "designer/nodegraph.h"
#include "designer/nodekinds.h"

#include "tests/designer/kindfixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using DesignerTest::loadNode;
using DesignerTest::saveNode;

// Every kind whose state is stored values: the filters, noises, patterns and fills.
const NodeKind StoredValueKinds[] = {
    NodeKind::Blur,          NodeKind::SlopeBlur,       NodeKind::Perlin,
    NodeKind::WNoise,        NodeKind::BNoise,          NodeKind::ANoise,
    NodeKind::HtoNorm,       NodeKind::DirWarp,         NodeKind::Warp,
    NodeKind::Levels,        NodeKind::Simplex,         NodeKind::Cells1,
    NodeKind::Cells2,        NodeKind::Cells3,          NodeKind::Crystal2,
    NodeKind::Shape,         NodeKind::Dilation,        NodeKind::Curvature,
    NodeKind::Transform2d,   NodeKind::TileSampler,     NodeKind::GradientLinear,
    NodeKind::GradientMap,   NodeKind::Mirror,          NodeKind::PixelRand,
    NodeKind::FractialNoise, NodeKind::Polygon,         NodeKind::Fill,
    NodeKind::FillToSize,    NodeKind::FillToGradient,  NodeKind::FillToPosition,
    NodeKind::FillToColor,   NodeKind::FillToRandColor, NodeKind::FillToMap,
    NodeKind::Distance,      NodeKind::Cartesian2Polar, NodeKind::Polar2Cartesian,
};

// The tests share fourteen image items, made before each test body. A texture property of index i
// is given images[i], so two texture properties of one node never receive the same item.
class StoredValues : public ::testing::Test {
  protected:
    void SetUp() override {
      // Fourteen is the number of values of the tile sampler, the longest key list in
      // KeysAndTheirOrder. A kind with a texture property at index 14 or above would make
      // images.at() throw, so this count and the file list below have to grow together.
      for(size_t i = 0; i < 14; ++i) {
        images.push_back(item("images/img" + std::to_string(i) + ".png"));
        // An item that failed to resolve would equal the empty item, and a property that dropped
        // its value could then pass as one that kept it.
        ASSERT_NE(images.back(), ProjectItem());
      }
    }

    // Looks up a file of the project by its path below the project folder, so the path has to be
    // one of those listed for `project`.
    ProjectItem item(const std::string& rel) const { return project.item(rel); }

    // A value of the property's type that differs from every default and from the value of
    // every other index. Whole numbers, so that fields kept as integers survive a file.
    Variant distinctValue(const PortDesc& p, size_t i) const;

    // Declared before `images`, so it is built first and destroyed last, after the items taken
    // from it. The fifteenth file, m.png, stays out of `images` and serves the tests that name one
    // reference by hand.
    const ItemFixture::TestProject project{
        "images/img0.png",  "images/img1.png",  "images/img2.png",  "images/img3.png",  "images/img4.png",
        "images/img5.png",  "images/img6.png",  "images/img7.png",  "images/img8.png",  "images/img9.png",
        "images/img10.png", "images/img11.png", "images/img12.png", "images/img13.png", "images/m.png"};
    std::vector<ProjectItem> images;
};

// Builds the value from the index: index 3 gives 5, {5, 6} or {5, 6, 7, 8}. Counting starts at 2,
// which keeps clear of 0 and 1. Vectors of neighbouring indexes share components, as {2, 3} and
// {3, 4} do, but differ as a whole.
Variant StoredValues::distinctValue(const PortDesc& p, size_t i) const {
  const float f = float(i + 2);
  // Relies on the order of TypeDimension: whatever stands at or before Texture takes an item, and
  // the numeric dimensions come after it.
  if(p.type->dimension <= TypeDimension::Texture)
    return Variant(images.at(i));
  // A flag can hold just 0 or 1, so it gets 1 whatever its index. This has to come before the
  // switch, which would answer with a number that a flag does not give back.
  if(p.type == &Types::boolean)
    return Variant(1.f);
  switch(p.type->dimension) {
  case TypeDimension::Vec1:
    return Variant(f);
  case TypeDimension::Vec2:
    return Variant(Vec2{f, f + 1});
  // Anything wider than two components is set and read back as a Vec4.
  default:
    return Variant(Vec4{f, f + 1, f + 2, f + 3});
  }
}

// A Variant of a kind the property does not take.
Variant wrongKind(const PortDesc& p) {
  // A texture is offered a number, a single number is offered a Vec3 and a vector is offered a
  // number. The result is never an empty Variant, which the test tries as a separate step.
  if(p.type->dimension <= TypeDimension::Texture)
    return Variant(5.f);
  if(p.type->dimension == TypeDimension::Vec1)
    return Variant(Vec3{7, 7, 7});
  return Variant(9.f);
}

// Takes the kind of the zero from the Variant passed in, by asking which getter returns a pointer.
// A Vec2{4, 4} gives Vec2{0, 0}, and an item gives a Variant that holds the empty item, not an
// empty Variant.
Variant zeroOf(const Variant& like) {
  if(like.getItem() != nullptr)
    return Variant(ProjectItem());
  if(like.getVec2() != nullptr)
    return Variant(Vec2{});
  if(like.getVec4() != nullptr)
    return Variant(Vec4{});
  return Variant(0.f);
}

// Takes each kind through the four ways a value travels: set and read, written to JSON, loaded
// from it, and cloned.
TEST_F(StoredValues, EachPropertyHasAFieldOfItsOwnAndSurvivesAFile) {
  for(NodeKind id : StoredValueKinds) {
    SCOPED_TRACE(std::string(kindName(id)));
    auto n = Node::createByKind(id);
    ASSERT_NE(n, nullptr);
    const PortSpan props = n->properties();
    // With an empty table the loops below would run zero times and the kind would pass without a
    // single check.
    ASSERT_FALSE(props.empty());
    // All the values are set before the first is read. If two indexes shared one field, the later
    // write would replace the earlier value and the loop below would report the earlier index.
    for(size_t i = 0; i < props.size(); ++i)
      n->setProperty(i, distinctValue(props[i], i));
    for(size_t i = 0; i < props.size(); ++i)
      EXPECT_EQ(n->property(i), distinctValue(props[i], i)) << "property " << i;

    const std::string text = saveNode(*n);
    auto              back = loadNode(text);
    ASSERT_NE(back, nullptr);
    for(size_t i = 0; i < props.size(); ++i)
      EXPECT_EQ(back->property(i), n->property(i)) << "property " << i << " in " << text;
    // Saving the loaded node has to give the same text, character for character, so loading and
    // saving a file again does not change it.
    EXPECT_EQ(saveNode(*back), text);

    // The clone is compared through the same property indexes, so a field left out of the copy
    // shows up as a default in place of the distinct value.
    auto copy = Node::clone(*n);
    for(size_t i = 0; i < props.size(); ++i)
      EXPECT_EQ(copy->property(i), n->property(i)) << "property " << i;
  }
}

// Each property first gets a good value, then a Variant of the wrong kind, then an empty one. One
// read at the end covers both, since either of them would have disturbed the good value.
TEST_F(StoredValues, AVariantOfAnotherKindChangesNothingButClearsFlags) {
  for(NodeKind id : StoredValueKinds) {
    SCOPED_TRACE(std::string(kindName(id)));
    auto           n     = Node::createByKind(id);
    const PortSpan props = n->properties();
    for(size_t i = 0; i < props.size(); ++i) {
      const Variant v = distinctValue(props[i], i);
      n->setProperty(i, v);
      n->setProperty(i, wrongKind(props[i]));
      n->setProperty(i, Variant());
      // On/off flags read "not a float" as off; the anisotropic noise's rotate is a whole
      // number that only a float changes.
      const bool cleared = props[i].type == &Types::boolean && id != NodeKind::ANoise;
      // For a flag, v is 1, so the expected 0 shows that the flag was really switched off and had
      // not been off all along.
      EXPECT_EQ(n->property(i), cleared ? Variant(0.f) : v) << "property " << i;
    }
    // No index past the table is offered or taken, except by the kinds with one value
    // that answers for every index.
    const size_t past = props.size() + 3;
    // The value has the type of property 0, so a kind that answers for every index has no reason
    // to turn it down because of its type. With three properties the index tried is 6.
    n->setProperty(past, distinctValue(props[0], 0));
    const bool anyIndex = id == NodeKind::WNoise || id == NodeKind::BNoise || id == NodeKind::Cartesian2Polar ||
                          id == NodeKind::Polar2Cartesian;
    // An index without a property reads as an empty Variant. The four kinds named above return
    // their single value instead.
    EXPECT_EQ(n->property(past).isEmpty(), !anyIndex);
  }
}

// A default belongs to a newly created node, not to a loaded one: a key absent from the file reads
// as zero. Changing this would alter how existing files with missing keys look.
TEST_F(StoredValues, MissingKeysLoadZeroNotTheDefaults) {
  for(NodeKind id : StoredValueKinds) {
    SCOPED_TRACE(std::string(kindName(id)));
    const std::string json = std::string("{\"type\": \"") + std::string(kindName(id)) + "\", \"x\": 3}";
    auto              n    = loadNode(json);
    ASSERT_NE(n, nullptr);
    // Shows that the object itself was read, so the zeros below come from missing keys and not
    // from a document that was ignored.
    EXPECT_EQ(n->x, 3);
    // The fresh node supplies the kind of each zero, and for the two kept values of the
    // directional warp the expected number as well.
    auto fresh = Node::createByKind(id);
    for(size_t i = 0; i < n->properties().size(); ++i) {
      // The directional warp keeps its global intensity and multiplier when a file lacks them.
      const bool kept = id == NodeKind::DirWarp && (i == 2 || i == 4);
      EXPECT_EQ(n->property(i), kept ? fresh->property(i) : zeroOf(fresh->property(i))) << "property " << i;
    }
  }
  // A value of the wrong JSON type counts as missing: the string leaves the global intensity at
  // its default of 0.1, while the number 2 replaces the multiplier.
  auto warp = loadNode(R"({"type": "dir_warp", "gintensity": "high", "angleMul": 2})");
  EXPECT_EQ(warp->property(2), Variant(0.1f));
  EXPECT_EQ(warp->property(4), Variant(2.f));
}

// The member keys of a saved node, in order.
std::vector<std::string> keysOf(const std::string& text) {
  // Finds the keys by layout, not by parsing: a line break, exactly one space and a quote mark a
  // member of the outermost object. Deeper members are indented further and do not match.
  std::vector<std::string> keys;
  for(size_t at = text.find("\n \""); at != std::string::npos; at = text.find("\n \"", at + 1)) {
    // The name starts three characters after the match. With the line break at 10, "src" fills 13
    // to 15, its closing quote is at 16, and the length is 16 - 10 - 3 = 3.
    const size_t end = text.find('"', at + 3);
    keys.push_back(text.substr(at + 3, end - at - 3));
  }
  return keys;
}

// Pins the exact key names and their order as part of the file format. A renamed key would be
// missing from files already saved, and a missing key loads as zero.
TEST_F(StoredValues, KeysAndTheirOrder) {
  struct Case {
      NodeKind                 kind;
      std::vector<std::string> keys; // after "type", "x", "y"
  };
  const Case cases[] = {
      {NodeKind::Blur, {"src", "angle", "intensity"}},
      {NodeKind::SlopeBlur, {"mode", "src", "map", "intensity"}},
      {NodeKind::Perlin, {"scale", "disorder"}},
      {NodeKind::WNoise, {"disorder"}},
      {NodeKind::ANoise, {"amount", "rotate", "disorder"}},
      {NodeKind::HtoNorm, {"src", "intensity"}},
      {NodeKind::DirWarp, {"src", "intensity", "gintensity", "angle", "angleMul"}},
      {NodeKind::Warp, {"src", "map", "intensity"}},
      {NodeKind::Levels, {"src", "srcMin", "srcMid", "srcMax", "dstMin", "dstMax"}},
      {NodeKind::Cells2, {"scale", "ewidth", "disorder"}},
      {NodeKind::Crystal2, {"scale", "disorder"}},
      {NodeKind::Shape, {"shape", "tiling", "size", "scale", "rotate"}},
      {NodeKind::Dilation, {"src", "contentMask", "size"}},
      {NodeKind::Curvature, {"src", "contentMask", "intensity"}},
      {NodeKind::Transform2d, {"src", "tiling", "offset", "scale", "rotate", "color"}},
      {NodeKind::TileSampler,
       {"tiling", "blend_mode", "scale_max", "scale", "displacement", "rotation", "color", "mask", "distribution",
        "background", "src0", "src1", "src2", "src3"}},
      {NodeKind::GradientLinear, {"tiling", "position", "rotation"}},
      {NodeKind::GradientMap, {"map", "gradient"}},
      {NodeKind::Mirror, {"src", "ox", "mirrorX", "oy", "mirrorY"}},
      {NodeKind::PixelRand, {"size", "disorder", "rgba"}},
      {NodeKind::FractialNoise, {"roughness", "opacity", "minLvl", "maxLvl", "disorder"}},
      {NodeKind::Polygon, {"sides", "explode", "gradient", "rotation", "scale"}},
      {NodeKind::Fill, {"src"}},
      {NodeKind::FillToSize, {"src", "mode"}},
      {NodeKind::FillToGradient, {"src", "angle", "angleMul", "angleVar", "mulByBbox", "disorder"}},
      {NodeKind::FillToPosition, {"src"}},
      {NodeKind::FillToColor, {"src", "clr"}},
      {NodeKind::FillToRandColor, {"src", "rgba", "disorder"}},
      {NodeKind::FillToMap, {"fill", "disorder", "src0", "src1", "src2", "src3"}},
      {NodeKind::Distance, {"src", "maxDist"}},
      {NodeKind::Cartesian2Polar, {"src"}},
      {NodeKind::Polar2Cartesian, {"src"}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)));
    std::vector<std::string> want = {"type", "x", "y"};
    want.insert(want.end(), c.keys.begin(), c.keys.end());
    // The nodes are newly created, so this also requires that values still at their defaults are
    // written out.
    EXPECT_EQ(keysOf(saveNode(*Node::createByKind(c.kind))), want);
  }
}

// Sets one property from a float and looks for the resulting member in the saved text. The form
// depends on the kind: 2.6 as a shape becomes 2, where rounding would give 3, but 0.3 as a mirror
// flag becomes 1 because it is not zero.
TEST_F(StoredValues, FormsOfNumbersInFiles) {
  struct Case {
      NodeKind    kind;
      size_t      property;
      float       value;
      const char* written; // the member as it stands in the file
  };
  const Case cases[] = {
      {NodeKind::SlopeBlur, 0, 1.7f, "\"mode\":1"}, // enumeration items are written as integers
      {NodeKind::Transform2d, 1, 1.9f, "\"tiling\":1"},
      {NodeKind::Shape, 0, 2.6f, "\"shape\":2"},
      {NodeKind::GradientLinear, 2, 3.f, "\"rotation\":3"},
      {NodeKind::FillToSize, 1, 2.f, "\"mode\":2"},
      {NodeKind::TileSampler, 1, 3.f, "\"blend_mode\":3"}, // written as a number, read as an integer
      {NodeKind::Polygon, 0, 5.f, "\"sides\":5"},
      {NodeKind::Mirror, 2, 0.3f, "\"mirrorX\":1"}, // flags as 0 or 1
      {NodeKind::PixelRand, 2, 0.5f, "\"rgba\":true"},
      {NodeKind::FillToRandColor, 2, 1.f, "\"rgba\":true"},
      {NodeKind::ANoise, 1, 1.f, "\"rotate\":1"},
  };
  for(const Case& c : cases) {
    auto n = Node::createByKind(c.kind);
    n->setProperty(c.property, Variant(c.value));
    const std::string text = saveNode(*n);
    EXPECT_NE(text.find(c.written), std::string::npos) << text;
  }
  // Pins the defaults of a new mirror node together with the layout, a comma, a line break and one
  // space between members, which keysOf depends on.
  EXPECT_NE(
      saveNode(*Node::createByKind(NodeKind::Mirror)).find("\"ox\":0.5,\n \"mirrorX\":0,\n \"oy\":1,\n \"mirrorY\":0"),
      std::string::npos);
}

// Each document holds a single value, and the table gives what its property reads afterwards. Too
// few numbers are filled up with zeros: 8 becomes {8, 0} and [0.5, 0.25] becomes {0.5, 0.25, 0,
// 0}. A fraction where an integer is needed gives 0 and is not truncated, so 5.5 sides read as 0,
// not 5.
TEST_F(StoredValues, ReadingNumbers) {
  struct Case {
      const char* json;
      size_t      property;
      Variant     expected;
  };
  const Case cases[] = {
      {R"({"type": "slope_blur", "mode": 1})", 0, Variant(1.f)},
      {R"({"type": "tile_sampler", "blend_mode": 3})", 1, Variant(3.f)},
      {R"({"type": "tile_sampler", "blend_mode": 1.5})", 1, Variant(0.f)},       // not an integer
      {R"({"type": "tile_sampler", "tiling": [0, 0]})", 0, Variant(Vec2{0, 0})}, // no range applied
      {R"({"type": "polygon", "sides": 5})", 0, Variant(5.f)},
      {R"({"type": "polygon", "sides": 5.5})", 0, Variant(0.f)},
      {R"({"type": "perlin", "scale": 8})", 0, Variant(Vec2{8, 0})},
      {R"({"type": "mirror", "mirrorY": 0.25})", 4, Variant(1.f)},
      {R"({"type": "pixel_rand", "rgba": 1})", 2, Variant(0.f)}, // only the literal true
      {R"({"type": "fill2rand", "rgba": true})", 2, Variant(1.f)},
      {R"({"type": "anoise", "rotate": 1})", 1, Variant(1.f)},
      {R"({"type": "transform2d", "color": [0.5, 0.25]})", 5, Variant(Vec4{0.5f, 0.25f, 0, 0})},
  };
  for(const Case& c : cases) {
    auto n = loadNode(c.json);
    ASSERT_NE(n, nullptr) << c.json;
    EXPECT_EQ(n->property(c.property), c.expected) << c.json;
  }
}

// A mirror flag is on for any float that differs from zero, while the rotate value of the
// anisotropic noise is truncated to an integer. The two rules part at 0.9, which would switch a
// flag on but gives a rotate of 0.
TEST_F(StoredValues, FlagsAndWholeNumbers) {
  auto mirror = Node::createByKind(NodeKind::Mirror);
  mirror->setProperty(2, Variant(0.3f));
  EXPECT_EQ(mirror->property(2), Variant(1.f));
  // NaN compares unequal to zero, so it counts as on, whereas negative zero equals zero and counts
  // as off.
  mirror->setProperty(2, Variant(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(mirror->property(2), Variant(1.f));
  mirror->setProperty(2, Variant(-0.f));
  EXPECT_EQ(mirror->property(2), Variant(0.f));
  // The flag is off after the previous step, so it is switched on first; otherwise the Vec2 below
  // could not be seen to clear it.
  mirror->setProperty(2, Variant(1.f));
  mirror->setProperty(2, Variant(Vec2{1, 1}));
  EXPECT_EQ(mirror->property(2), Variant(0.f));

  auto anoise = Node::createByKind(NodeKind::ANoise);
  anoise->setProperty(1, Variant(0.9f)); // truncated toward zero
  EXPECT_EQ(anoise->property(1), Variant(0.f));
  anoise->setProperty(1, Variant(1.5f));
  EXPECT_EQ(anoise->property(1), Variant(1.f));
  anoise->setProperty(1, Variant(3e10f)); // out of range stays defined
  // Converting 3e10 to a 32-bit integer directly would be undefined, so the largest integer is
  // expected. The check reads the file because a float cannot hold 2147483647 and would show
  // 2147483648.
  EXPECT_NE(saveNode(*anoise).find("\"rotate\":2147483647"), std::string::npos);
}

// These flags have no input pin, so the command has to reach them by property index alone, here
// index 2.
TEST_F(StoredValues, PinlessFlagsUndoThroughThePropertyCommand) {
  for(NodeKind id : {NodeKind::PixelRand, NodeKind::FillToRandColor}) {
    SCOPED_TRACE(std::string(kindName(id)));
    NodeGraph       g;
    // The graph owns the node, and the command is built from the plain pointer. Both are declared
    // after the graph and so go out of scope before it.
    Node*           n = g.nodes[g.addNode(Node::createByKind(id))].get();
    // 0.5 is stored as 1, so the value read after redo differs from the one handed to the command.
    // Undo has to bring back the earlier 0, and the second redo shows that the command can be used
    // again.
    CmdNodeProperty cmd(n, Variant(0.5f), 2);
    cmd.redo(g);
    EXPECT_EQ(n->property(2), Variant(1.f));
    cmd.undo(g);
    EXPECT_EQ(n->property(2), Variant(0.f));
    cmd.redo(g);
    EXPECT_EQ(n->property(2), Variant(1.f));
  }
}

// The same key can hold a reference in one kind and a number in another, so each kind has to read
// its keys by its own rules.
TEST_F(StoredValues, ItemKeysAreNotNumbers) {
  const ProjectItem img = item("images/m.png");
  // "intensity" is the intensity map of the directional warp, a number of the warp.
  auto dirWarp = loadNode(R"({"type": "dir_warp", "intensity": "p:images/m.png"})");
  EXPECT_EQ(dirWarp->property(1), Variant(img));
  auto warp = loadNode(R"({"type": "warp", "intensity": 0.5})");
  EXPECT_EQ(warp->property(2), Variant(0.5f));

  auto dilation = loadNode(R"({"type": "dilation", "size": 0.25})");
  EXPECT_EQ(dilation->property(2), Variant(0.25f));

  // The tile sampler keeps its rotation map under a key of its own.
  auto tiles = Node::createByKind(NodeKind::TileSampler);
  // Property 5 is the rotation map and property 3 the scale map. If both were stored under
  // "scale", the round trip or the document below, which has "scale" alone, would mix them up.
  tiles->setProperty(5, Variant(img));
  auto back = loadNode(saveNode(*tiles));
  EXPECT_EQ(back->property(5), Variant(img));
  auto old = loadNode(R"({"type": "tile_sampler", "scale": "p:images/m.png"})");
  EXPECT_EQ(old->property(3), Variant(img));
  EXPECT_EQ(old->property(5), Variant(ProjectItem()));

  auto color = loadNode(R"({"type": "fill2color", "clr": "p:images/m.png"})");
  EXPECT_EQ(color->property(1), Variant(img));
}

}
