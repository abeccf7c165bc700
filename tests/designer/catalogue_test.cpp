// The whole catalogue: every kind is made by name and by id, copied, saved and read back,
// with the caption, pins, properties and view flags of its kind.

#include "designer/nodekinds.h"

#include "tests/designer/kindfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using DesignerTest::loadNode;
using DesignerTest::saveNode;

// What a freshly made node of one kind must look like. The pin and property fields are only
// counts, so which types and limits stand behind them is left to the tests further down.
struct Entry {
    // Also fixes the row's place: row i must hold the kind with value i + 1, so a new row goes
    // where its enumerator's value puts it.
    NodeKind    id;
    // The key for creating the node and the result of kindName. It need not follow the enumerator
    // or the caption: Crystal2 is "crystal1" here and "Crystal#2" on screen.
    const char* name;
    const char* title;
    size_t      inputs;
    // Zero for the three kinds that end a graph (PbrOut, MaskOut, Return), four for RgbaSplit and
    // one for the rest.
    size_t      outputs;
    // Not tied to the number of inputs: PbrOut has 7 inputs and no property, while PixelRand has 2
    // inputs and 3 properties.
    size_t      properties;
    // Compared as a whole byte, so an additional bit set on a kind fails the test just as a
    // missing one does.
    uint8_t     flags;
};

// Captions of a new node: file and function nodes name their (null) item, argument nodes
// their (unbound) argument, constants their value.
const Entry Catalogue[] = {
    {NodeKind::PbrOut, "pbr_out", "Material", 7, 0, 0, 0},
    {NodeKind::MaskOut, "msk_out", "Mask", 1, 0, 0, 1},
    {NodeKind::Return, "return", "Return", 1, 0, 0, 1},
    {NodeKind::Argument, "arg", "", 0, 1, 0, 1},
    {NodeKind::Function, "func", "", 0, 1, 0, 2},
    {NodeKind::Texture, "texture2d", "", 0, 1, 1, 2},
    {NodeKind::Vec1, "vec1", "0", 0, 1, 1, 1},
    {NodeKind::Vec2, "vec2", "(0, 0)", 0, 1, 1, 1},
    {NodeKind::Vec3, "vec3", "(0, 0, 0)", 0, 1, 1, 1},
    {NodeKind::Vec4, "vec4", "(0, 0, 0, 0)", 0, 1, 1, 1},
    {NodeKind::TexCoord, "texcoord", "Texcoord", 0, 1, 0, 1},
    {NodeKind::Add, "add", "+", 2, 1, 1, 1},
    {NodeKind::Sub, "sub", "-", 2, 1, 1, 1},
    {NodeKind::Mul, "mul", "*", 2, 1, 1, 1},
    {NodeKind::Div, "div", "/", 2, 1, 1, 1},
    {NodeKind::Dot, "dot", "dot", 2, 1, 1, 1},
    {NodeKind::Diff, "diff", "diff", 2, 1, 1, 1},
    {NodeKind::Eq, "equals", "=", 2, 1, 0, 1},
    {NodeKind::NEq, "not_eq", "!=", 2, 1, 0, 1},
    {NodeKind::Less, "less", "<", 2, 1, 0, 1},
    {NodeKind::LEq, "lequals", "<=", 2, 1, 0, 1},
    {NodeKind::Greater, "greater", ">", 2, 1, 0, 1},
    {NodeKind::GEq, "gequals", ">=", 2, 1, 0, 1},
    {NodeKind::Normalize, "normalize", "normalize", 1, 1, 1, 1},
    {NodeKind::Sqrt, "sqrt", "sqrt", 1, 1, 1, 1},
    {NodeKind::All, "all", "all", 1, 1, 1, 1},
    {NodeKind::Any, "any", "any", 1, 1, 1, 1},
    {NodeKind::Fract, "fract", "fract", 1, 1, 1, 1},
    {NodeKind::Floor, "floor", "floor", 1, 1, 1, 1},
    {NodeKind::Ceil, "ceil", "ceil", 1, 1, 1, 1},
    {NodeKind::Cos, "cos", "cos", 1, 1, 1, 1},
    {NodeKind::Sin, "sin", "sin", 1, 1, 1, 1},
    {NodeKind::Abs, "abs", "abs", 1, 1, 1, 1},
    {NodeKind::Cond, "condition", "Switch", 3, 1, 0, 0},
    {NodeKind::Blur, "dir_blur", "Directional blur", 3, 1, 3, 2},
    {NodeKind::SlopeBlur, "slope_blur", "Slope blur", 4, 1, 4, 2},
    {NodeKind::Perlin, "perlin", "Perlin noise", 2, 1, 2, 2},
    {NodeKind::WNoise, "wnoise", "White noise", 1, 1, 1, 2},
    {NodeKind::BNoise, "bnoise", "Blue noise", 1, 1, 1, 2},
    {NodeKind::ANoise, "anoise", "Anisotropic noise", 3, 1, 3, 2},
    {NodeKind::HtoNorm, "h_to_norm", "Height to normal", 2, 1, 2, 2},
    {NodeKind::DirWarp, "dir_warp", "Directional warp", 5, 1, 5, 2},
    {NodeKind::Warp, "warp", "Warp", 3, 1, 3, 2},
    {NodeKind::Levels, "levels", "Levels", 6, 1, 6, 2},
    {NodeKind::Simplex, "simplex", "Simplex noise", 2, 1, 2, 2},
    {NodeKind::Cells1, "cells1", "Cells#1", 2, 1, 2, 2},
    {NodeKind::Cells2, "cells2", "Cells#2", 3, 1, 3, 2},
    {NodeKind::Cells3, "cells3", "Cells#3", 2, 1, 2, 2},
    {NodeKind::Crystal2, "crystal1", "Crystal#2", 2, 1, 2, 2},
    {NodeKind::Shape, "shape", "Shape", 5, 1, 5, 2},
    {NodeKind::MeshPosition, "mesh_pos_map", "Mesh position", 0, 1, 0, 1},
    {NodeKind::MeshNormal, "mesh_norm_map", "Mesh normals", 0, 1, 0, 1},
    {NodeKind::MeshIdMap, "mesh_id_map", "Mesh ID", 0, 1, 0, 1},
    {NodeKind::MeshCurvature, "mesh_curv_map", "Mesh curvature", 0, 1, 0, 1},
    {NodeKind::MeshThickness, "mesh_thick_map", "Mesh thickness", 0, 1, 0, 1},
    {NodeKind::MeshAmbient, "mesh_ao_map", "Mesh ambient", 0, 1, 0, 1},
    {NodeKind::RgbaSplit, "rgba_split", "RGBA Split", 1, 4, 1, 2},
    {NodeKind::RgbaMerge, "rgba_merge", "RGBA Merge", 4, 1, 4, 2},
    {NodeKind::Dilation, "dilation", "Dilation", 3, 1, 3, 2},
    {NodeKind::Curvature, "curvature", "Curvature", 3, 1, 3, 2},
    {NodeKind::Transform2d, "transform2d", "Transform 2d", 6, 1, 6, 2},
    {NodeKind::TileSampler, "tile_sampler", "Tile sampler", 14, 1, 14, 2},
    {NodeKind::GradientLinear, "gradient_lin", "Gradient Linear #3", 3, 1, 3, 2},
    {NodeKind::GradientMap, "gradient_map", "Gradient map", 2, 1, 2, 2},
    {NodeKind::Mirror, "mirror", "Mirror", 5, 1, 5, 2},
    {NodeKind::PixelRand, "pixel_rand", "Pixel noise", 2, 1, 3, 2},
    {NodeKind::FractialNoise, "fractal_noise", "Fractal noise", 5, 1, 5, 2},
    {NodeKind::Polygon, "polygon", "Polygon", 5, 1, 5, 2},
    {NodeKind::Fill, "fill", "Fill", 1, 1, 1, 2},
    {NodeKind::FillToSize, "fill2size", "Fill to bbox size", 2, 1, 2, 2},
    {NodeKind::FillToGradient, "fill2grad", "Fill to gradient", 6, 1, 6, 2},
    {NodeKind::FillToPosition, "fill2pos", "Fill to position", 1, 1, 1, 2},
    {NodeKind::FillToColor, "fill2color", "Fill to color", 2, 1, 2, 2},
    {NodeKind::FillToRandColor, "fill2rand", "Fill to random", 2, 1, 3, 2},
    {NodeKind::FillToMap, "fill_mapper", "Fill mapper", 6, 1, 6, 2},
    {NodeKind::Distance, "distance", "Distance", 2, 1, 2, 2},
    {NodeKind::Cartesian2Polar, "cartesian2polar", "Cartesian to polar", 1, 1, 1, 2},
    {NodeKind::Polar2Cartesian, "polar2cartesian", "Polar to casterian", 1, 1, 1, 2},
    {NodeKind::LayerMask, "layer_mask", "Layer mask", 0, 1, 0, 1},
};

// Applied to four nodes per row: made by name, made by id, cloned, and read back from text. The
// checks are EXPECT and not ASSERT, so one run reports every difference of a node at once.
void expectEntry(const Node& n, const Entry& e) {
  EXPECT_EQ(n.kind(), e.id);
  EXPECT_EQ(n.title(), e.title);
  EXPECT_EQ(n.inputs().size(), e.inputs);
  EXPECT_EQ(n.outputs().size(), e.outputs);
  EXPECT_EQ(n.properties().size(), e.properties);
  EXPECT_EQ(n.flags, e.flags);
}

TEST(Catalogue, EveryKindByNameAndIdCopiedSavedAndRead) {
  // Adding a kind means adding a row and raising both numbers. The kind table is one longer than
  // the catalogue because the rows begin at value 1 and leave 0 without a row.
  static_assert(std::size(Catalogue) == 79);
  ASSERT_EQ(kindTable().size(), 80u);
  for(size_t i = 0; i < std::size(Catalogue); ++i) {
    const Entry& e = Catalogue[i];
    SCOPED_TRACE(e.name);
    // Stops at the first missing or swapped row, since every later row would be off as well. Row 0
    // is PbrOut with value 1, and the last row, 78, is LayerMask with 79.
    ASSERT_EQ(size_t(e.id), i + 1);
    EXPECT_EQ(kindName(e.id), e.name);

    auto byName = Node::create(e.name);
    // An ASSERT, because the node is dereferenced right after; a null result must end the test
    // here.
    ASSERT_NE(byName, nullptr);
    expectEntry(*byName, e);
    EXPECT_EQ(byName->x, 0);
    EXPECT_EQ(byName->selected, 0);
    auto byId = Node::createByKind(e.id);
    ASSERT_NE(byId, nullptr);
    expectEntry(*byId, e);

    // Set only after the checks for a new node, and to values other than the default 0, so a
    // position lost on the way shows up. The negative y also tests the sign in the saved text.
    byName->x = 40;
    byName->y = -6;
    // From here on the steps form a chain: the clone is saved, and that text is read back. x is
    // checked after cloning, y after the whole way round.
    auto copy = Node::clone(*byName);
    ASSERT_NE(copy, nullptr);
    expectEntry(*copy, e);
    EXPECT_EQ(copy->x, 40);

    const std::string text = saveNode(*copy);
    auto              back = loadNode(text);
    ASSERT_NE(back, nullptr) << text;
    expectEntry(*back, e);
    EXPECT_EQ(back->y, -6);
    // Saving the read node must give the same text again. This catches a saved value that changes
    // on reading, which the counts in expectEntry would miss.
    EXPECT_EQ(saveNode(*back), text);
  }
}

TEST(Catalogue, SteppedTypesBelongToTheirTables) {
  // Kinds whose first input is a real edited in whole-number steps.
  const NodeKind kinds[]      = {NodeKind::Perlin,      NodeKind::ANoise,        NodeKind::Simplex,  NodeKind::Cells1,
                                 NodeKind::Cells2,      NodeKind::Cells3,        NodeKind::Crystal2, NodeKind::Shape,
                                 NodeKind::TileSampler, NodeKind::GradientLinear};
  // The shared type tables, compared by address: a stepped type has to be an object of its own and
  // not one of these, even if its contents were equal.
  const Type*    singletons[] = {&Types::generic,     &Types::texture, &Types::boolean, &Types::int1,
                                 &Types::ivec1,       &Types::ivec2,   &Types::ivec3,   &Types::ivec4,
                                 &Types::vec1,        &Types::vec2,    &Types::vec3,    &Types::vec4,
                                 &Types::enumeration, &Types::angle,   &Types::color,   &Types::colorId};
  // Type pointers of the kinds already visited. Ten kinds must give ten different pointers.
  std::vector<const Type*> seen;
  for(NodeKind id : kinds) {
    SCOPED_TRACE(std::string(kindName(id)));
    auto         n    = Node::createByKind(id);
    // Shape is the one kind here whose stepped type sits on pin 1; the other nine have it on pin
    // 0.
    const size_t port = id == NodeKind::Shape ? 1 : 0; // the shape's tiling follows its pattern
    const Type*  t    = n->inputs()[port].type;
    EXPECT_EQ(t->scalarKind, ScalarKind::Stepped);
    // The linear gradient steps a single number, the other nine kinds a pair.
    EXPECT_EQ(t->dimension, id == NodeKind::GradientLinear ? TypeDimension::Vec1 : TypeDimension::Vec2);
    EXPECT_EQ(t->jsonName(), nullptr);
    EXPECT_EQ(std::find(std::begin(singletons), std::end(singletons), t), std::end(singletons));
    // Has to run before the push below, otherwise the pointer would find itself and the check
    // would fail for each kind.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), t), seen.end());
    seen.push_back(t);
    EXPECT_EQ(Node::createByKind(id)->inputs()[port].type, t); // one table per kind
  }
}

TEST(Catalogue, PropertyTablesOfTheirOwn) {
  // Compares the pin and the property that share an index. They are separate records, so they may
  // differ in type as well as in limits.
  struct Case {
      NodeKind    kind;
      // Used for both lists, so it must lie within the inputs too. A property without a pin, such
      // as index 2 of PixelRand, cannot be a case here and is checked after the loop.
      size_t      index;
      const Type* input;
      const Type* property;
      Vec4        inputMax;
      Vec4        propertyMax;
  };
  const Case cases[] = {
      {NodeKind::Blur, 1, &Types::vec1, &Types::vec1, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 0.1f}}, // the editor offers 0 ..
                                                                                               // 0.1
      {NodeKind::DirWarp, 3, &Types::generic, &Types::angle, {1, 1, 1, 1}, {1, 1, 1, 1}}, // a texture may turn each
                                                                                          // pixel
      {NodeKind::PixelRand, 0, &Types::ivec2, &Types::ivec2, {1, 1, 1, 1}, {256, 256, 0, 0}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)));
    auto n = Node::createByKind(c.kind);
    // Types are compared by address, so an equal copy of the table would not pass.
    EXPECT_EQ(n->inputs()[c.index].type, c.input);
    EXPECT_EQ(n->properties()[c.index].type, c.property);
    EXPECT_EQ(n->inputs()[c.index].max, c.inputMax);
    // The property's limit is independent of the pin's: PixelRand offers up to 256 in its two
    // components, with 0 in the unused ones, while its pin keeps 1 in all four.
    EXPECT_EQ(n->properties()[c.index].max, c.propertyMax);
  }
  // Pinless properties: "RGBA" of the pixel noise and of the random fill.
  EXPECT_STREQ(Node::createByKind(NodeKind::PixelRand)->properties()[2].label, "RGBA");
  EXPECT_EQ(Node::createByKind(NodeKind::FillToRandColor)->properties()[2].type, &Types::boolean);
  // Two inputs have indices 0 and 1, so the boolean property at index 2 has no pin beside it.
  EXPECT_EQ(Node::createByKind(NodeKind::FillToRandColor)->inputs().size(), 2u);
}

}
