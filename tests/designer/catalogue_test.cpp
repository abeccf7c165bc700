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

struct Entry {
  uint16_t    id;
  const char* name;
  const char* title;
  size_t      inputs;
  size_t      outputs;
  size_t      properties;
  uint8_t     flags;
};

// Captions of a new node: file and function nodes name their (null) item, argument nodes
// their (unbound) argument, constants their value.
const Entry Catalogue[] = {
  {1, "pbr_out", "Material", 7, 0, 0, 0},
  {2, "msk_out", "Mask", 1, 0, 0, 1},
  {3, "return", "Return", 1, 0, 0, 1},
  {4, "arg", "", 0, 1, 0, 1},
  {5, "func", "", 0, 1, 0, 2},
  {6, "texture2d", "", 0, 1, 1, 2},
  {7, "vec1", "0", 0, 1, 1, 1},
  {8, "vec2", "(0, 0)", 0, 1, 1, 1},
  {9, "vec3", "(0, 0, 0)", 0, 1, 1, 1},
  {10, "vec4", "(0, 0, 0, 0)", 0, 1, 1, 1},
  {11, "texcoord", "Texcoord", 0, 1, 0, 1},
  {12, "add", "+", 2, 1, 1, 1},
  {13, "sub", "-", 2, 1, 1, 1},
  {14, "mul", "*", 2, 1, 1, 1},
  {15, "div", "/", 2, 1, 1, 1},
  {16, "dot", "dot", 2, 1, 1, 1},
  {17, "diff", "diff", 2, 1, 1, 1},
  {18, "equals", "=", 2, 1, 0, 1},
  {19, "not_eq", "!=", 2, 1, 0, 1},
  {20, "less", "<", 2, 1, 0, 1},
  {21, "lequals", "<=", 2, 1, 0, 1},
  {22, "greater", ">", 2, 1, 0, 1},
  {23, "gequals", ">=", 2, 1, 0, 1},
  {24, "normalize", "normalize", 1, 1, 1, 1},
  {25, "sqrt", "sqrt", 1, 1, 1, 1},
  {26, "all", "all", 1, 1, 1, 1},
  {27, "any", "any", 1, 1, 1, 1},
  {28, "fract", "fract", 1, 1, 1, 1},
  {29, "floor", "floor", 1, 1, 1, 1},
  {30, "ceil", "ceil", 1, 1, 1, 1},
  {31, "cos", "cos", 1, 1, 1, 1},
  {32, "sin", "sin", 1, 1, 1, 1},
  {33, "abs", "abs", 1, 1, 1, 1},
  {34, "condition", "Switch", 3, 1, 0, 0},
  {35, "dir_blur", "Directional blur", 3, 1, 3, 2},
  {36, "slope_blur", "Slope blur", 4, 1, 4, 2},
  {37, "perlin", "Perlin noise", 2, 1, 2, 2},
  {38, "wnoise", "White noise", 1, 1, 1, 2},
  {39, "bnoise", "Blue noise", 1, 1, 1, 2},
  {40, "anoise", "Anisotropic noise", 3, 1, 3, 2},
  {41, "h_to_norm", "Height to normal", 2, 1, 2, 2},
  {42, "dir_warp", "Directional warp", 5, 1, 5, 2},
  {43, "warp", "Warp", 3, 1, 3, 2},
  {44, "levels", "Levels", 6, 1, 6, 2},
  {45, "simplex", "Simplex noise", 2, 1, 2, 2},
  {46, "cells1", "Cells#1", 2, 1, 2, 2},
  {47, "cells2", "Cells#2", 3, 1, 3, 2},
  {48, "cells3", "Cells#3", 2, 1, 2, 2},
  {49, "crystal1", "Crystal#2", 2, 1, 2, 2},
  {50, "shape", "Shape", 5, 1, 5, 2},
  {51, "mesh_pos_map", "Mesh position", 0, 1, 0, 1},
  {52, "mesh_norm_map", "Mesh normals", 0, 1, 0, 1},
  {53, "mesh_id_map", "Mesh ID", 0, 1, 0, 1},
  {54, "mesh_curv_map", "Mesh curvature", 0, 1, 0, 1},
  {55, "mesh_thick_map", "Mesh thickness", 0, 1, 0, 1},
  {56, "mesh_ao_map", "Mesh ambient", 0, 1, 0, 1},
  {57, "rgba_split", "RGBA Split", 1, 4, 1, 2},
  {58, "rgba_merge", "RGBA Merge", 4, 1, 4, 2},
  {59, "dilation", "Dilation", 3, 1, 3, 2},
  {60, "curvature", "Curvature", 3, 1, 3, 2},
  {61, "transform2d", "Transform 2d", 6, 1, 6, 2},
  {62, "tile_sampler", "Tile sampler", 14, 1, 14, 2},
  {63, "gradient_lin", "Gradient Linear #3", 3, 1, 3, 2},
  {64, "gradient_map", "Gradient map", 2, 1, 2, 2},
  {65, "mirror", "Mirror", 5, 1, 5, 2},
  {66, "pixel_rand", "Pixel noise", 2, 1, 3, 2},
  {67, "fractal_noise", "Fractal noise", 5, 1, 5, 2},
  {68, "polygon", "Polygon", 5, 1, 5, 2},
  {69, "fill", "Fill", 1, 1, 1, 2},
  {70, "fill2size", "Fill to bbox size", 2, 1, 2, 2},
  {71, "fill2grad", "Fill to gradient", 6, 1, 6, 2},
  {72, "fill2pos", "Fill to position", 1, 1, 1, 2},
  {73, "fill2color", "Fill to color", 2, 1, 2, 2},
  {74, "fill2rand", "Fill to random", 2, 1, 3, 2},
  {75, "fill_mapper", "Fill mapper", 6, 1, 6, 2},
  {76, "distance", "Distance", 2, 1, 2, 2},
  {77, "cartesian2polar", "Cartesian to polar", 1, 1, 1, 2},
  {78, "polar2cartesian", "Polar to casterian", 1, 1, 1, 2},
  {79, "layer_mask", "Layer mask", 0, 1, 0, 1},
};

void expectEntry(const Node& n, const Entry& e) {
  EXPECT_EQ(n.kind(), e.id);
  EXPECT_EQ(n.title(), e.title);
  EXPECT_EQ(n.inputs().size(), e.inputs);
  EXPECT_EQ(n.outputs().size(), e.outputs);
  EXPECT_EQ(n.properties().size(), e.properties);
  EXPECT_EQ(n.flags, e.flags);
}

TEST(Catalogue, EveryKindByNameAndIdCopiedSavedAndRead) {
  static_assert(std::size(Catalogue) == 79);
  ASSERT_EQ(kindTable().size(), 80u);
  for(size_t i = 0; i < std::size(Catalogue); ++i) {
    const Entry& e = Catalogue[i];
    SCOPED_TRACE(e.name);
    ASSERT_EQ(e.id, i + 1);
    EXPECT_EQ(kindName(e.id), e.name);

    auto byName = Node::create(e.name);
    ASSERT_NE(byName, nullptr);
    expectEntry(*byName, e);
    EXPECT_EQ(byName->x, 0);
    EXPECT_EQ(byName->selected, 0);
    auto byId = Node::createByKind(e.id);
    ASSERT_NE(byId, nullptr);
    expectEntry(*byId, e);

    byName->x = 40;
    byName->y = -6;
    auto copy = Node::clone(*byName);
    ASSERT_NE(copy, nullptr);
    expectEntry(*copy, e);
    EXPECT_EQ(copy->x, 40);

    const std::string text = saveNode(*copy);
    auto              back = loadNode(text);
    ASSERT_NE(back, nullptr) << text;
    expectEntry(*back, e);
    EXPECT_EQ(back->y, -6);
    EXPECT_EQ(saveNode(*back), text);
  }
}

TEST(Catalogue, SteppedTypesBelongToTheirTables) {
  // Kinds whose first input is a real edited in whole-number steps.
  const uint16_t kinds[] = {37, 40, 45, 46, 47, 48, 49, 50, 62, 63};
  const Type* singletons[] = {&Types::generic, &Types::texture, &Types::boolean, &Types::int1, &Types::ivec1,
                              &Types::ivec2,   &Types::ivec3,   &Types::ivec4,   &Types::vec1, &Types::vec2,
                              &Types::vec3,    &Types::vec4,    &Types::enumeration, &Types::angle,
                              &Types::color,   &Types::colorId};
  std::vector<const Type*> seen;
  for(uint16_t id : kinds) {
    SCOPED_TRACE(std::string(kindName(id)));
    auto        n    = Node::createByKind(id);
    const size_t port = id == 50 ? 1 : 0; // the shape's tiling follows its pattern
    const Type* t    = n->inputs()[port].type;
    EXPECT_EQ(t->scalarKind, 1);
    EXPECT_EQ(t->dimension, id == 63 ? 3 : 4);
    EXPECT_EQ(t->jsonName(), nullptr);
    EXPECT_EQ(std::find(std::begin(singletons), std::end(singletons), t), std::end(singletons));
    EXPECT_EQ(std::find(seen.begin(), seen.end(), t), seen.end());
    seen.push_back(t);
    EXPECT_EQ(Node::createByKind(id)->inputs()[port].type, t); // one table per kind
  }
}

TEST(Catalogue, PropertyTablesOfTheirOwn) {
  struct Case {
    uint16_t    kind;
    size_t      index;
    const Type* input;
    const Type* property;
    Vec4        inputMax;
    Vec4        propertyMax;
  };
  const Case cases[] = {
    {35, 1, &Types::vec1, &Types::vec1, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 0.1f}}, // the editor offers 0 .. 0.1
    {42, 3, &Types::generic, &Types::angle, {1, 1, 1, 1}, {1, 1, 1, 1}},          // a texture may turn each pixel
    {66, 0, &Types::ivec2, &Types::ivec2, {1, 1, 1, 1}, {256, 256, 0, 0}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)));
    auto n = Node::createByKind(c.kind);
    EXPECT_EQ(n->inputs()[c.index].type, c.input);
    EXPECT_EQ(n->properties()[c.index].type, c.property);
    EXPECT_EQ(n->inputs()[c.index].max, c.inputMax);
    EXPECT_EQ(n->properties()[c.index].max, c.propertyMax);
  }
  // Pinless properties: "RGBA" of the pixel noise and of the random fill.
  EXPECT_STREQ(Node::createByKind(66)->properties()[2].label, "RGBA");
  EXPECT_EQ(Node::createByKind(74)->properties()[2].type, &Types::boolean);
  EXPECT_EQ(Node::createByKind(74)->inputs().size(), 2u);
}

}
