// What the blur, warp, height, tone, transform and tile-sampler kinds emit.

#include "designer/blurnode.h"
#include "designer/dirwarpnode.h"
#include "designer/levelsnode.h"
#include "designer/mirrornode.h"
#include "designer/nodekinds.h"
#include "designer/slopeblurnode.h"
#include "designer/texcoordnode.h"
#include "designer/tilesamplernode.h"
#include "designer/transform2dnode.h"
#include "designer/vecnode.h"

#include "tests/designer/kindfixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Designer;
using DesignerTest::Col;
using DesignerTest::Records;
using DesignerTest::Tex;
using DesignerTest::Vec;
using DesignerTest::vid;

using DesignerTest::Zero;
using KindTest::Const;
using KindTest::expectNewNode;
using KindTest::splat;

// Each list gives the class and value of the constants in the order they are emitted, which is
// also the order of the operands after the result.
TEST(FilterEmission, NewNodesEmitTheirStoredValuesThenOneInstruction) {
  expectNewNode(NodeKind::Blur, Opcode::DirectionalBlur, {{Col, Zero}, {Vec, splat(0.1f)}, {Vec, Zero}});
  expectNewNode(NodeKind::SlopeBlur, Opcode::SlopeBlur, {{Vec, Zero}, {Col, Zero}, {Col, Zero}, {Vec, splat(0.1f)}});
  // The rotation becomes a colour constant, since a texture may stand in its place.
  expectNewNode(NodeKind::DirWarp, Opcode::DirectionalWarp,
                {{Col, Zero}, {Col, Zero}, {Vec, splat(0.1f)}, {Col, Zero}, {Vec, splat(1)}});
  expectNewNode(NodeKind::Warp, Opcode::Warp, {{Col, Zero}, {Col, Zero}, {Vec, splat(1)}});
  expectNewNode(NodeKind::HtoNorm, Opcode::HeightToNormal, {{Col, Zero}, {Vec, splat(1)}});
  expectNewNode(NodeKind::Levels, Opcode::Levels,
                {{Col, Zero}, {Vec, Zero}, {Vec, splat(0.5f)}, {Vec, splat(1)}, {Vec, Zero}, {Vec, splat(1)}});
  // No mask counts as nothing for dilation and as everything for curvature.
  expectNewNode(NodeKind::Dilation, Opcode::Dilation, {{Col, Zero}, {Col, Zero}, {Vec, splat(0.2f)}});
  expectNewNode(NodeKind::Curvature, Opcode::Curvature, {{Col, Zero}, {Col, splat(1)}, {Vec, splat(1)}});
  expectNewNode(NodeKind::GradientMap, Opcode::GradientMap, {{Col, Zero}, {Col, Zero}});
  // The fourth constant is the one default here that differs between components. The last, a
  // colour, is the matte.
  expectNewNode(NodeKind::Transform2d, Opcode::Transform2d,
                {{Col, Zero}, {Vec, Zero}, {Vec, Zero}, {Vec, {1, 1, 0, 0}}, {Vec, Zero}, {Col, Zero}});
  expectNewNode(NodeKind::Mirror, Opcode::Mirror,
                {{Col, Zero}, {Vec, splat(0.5f)}, {Vec, Zero}, {Vec, splat(1)}, {Vec, Zero}});
  expectNewNode(NodeKind::Cartesian2Polar, Opcode::CartesianToPolar, {{Col, Zero}});
  expectNewNode(NodeKind::Polar2Cartesian, Opcode::PolarToCartesian, {{Col, Zero}});
}

// The fixture's records, bytecode and builder are shared by all emissions in one test, so code
// from a second node follows that of the first and the indices below count across both.
class FilterInputs : public DesignerTest::EmissionFixture {};

TEST_F(FilterInputs, ImagesAndOtherItems) {
  const ProjectItem image = DesignerTest::makeItem("s.png");
  const ProjectItem graph = DesignerTest::makeItem("g.nmat");
  bc.items.push_back(graph); // a table that is not empty: the index is the image's position

  auto& blur  = r.add<BlurNode>();
  blur.source = image;
  auto& slope = r.add<SlopeBlurNode>();
  slope.map   = graph; // not an image: its colour constant
  r.emit(b, blur);
  r.emit(b, slope);

  // The blur takes four instructions, an image, two constants and itself, and the slope blur five,
  // four constants and itself. The slope blur therefore starts at index 4.
  ASSERT_EQ(bc.code.size(), 9u);
  EXPECT_EQ(bc.code[0].op, Opcode::Image);
  EXPECT_EQ(bc.code[0].item, 1u);
  // Register 0 was already drawn for the blur's result, so its image gets 1.
  EXPECT_EQ(bc.code[0].operands[0], vid(Tex, 1));
  ASSERT_EQ(bc.items.size(), 2u);
  EXPECT_EQ(bc.items[1], image);
  EXPECT_EQ(bc.code[3].operands[1], vid(Tex, 1));

  EXPECT_EQ(bc.code[4].op, Opcode::Constant); // slope's mode
  EXPECT_EQ(bc.code[6].op, Opcode::Constant); // its map: a colour
  EXPECT_EQ(bc.code[6].operands[0].valueClass, ValueClass::ColorTexture);
  // An item that is not an image never enters the table.
  EXPECT_EQ(bc.items.size(), 2u);
}

TEST_F(FilterInputs, ConnectedInputsEmitNoConstant) {
  auto& blur = r.add<BlurNode>();
  auto& v    = r.add<Vec1Node>();
  r.connect(v, 0, blur, 1);
  r.emit(b, blur);
  // An unconnected blur also takes four instructions, so the count alone proves little; the source
  // of the second one shows where the value came from.
  ASSERT_EQ(bc.code.size(), 4u);
  EXPECT_EQ(bc.code[1].source, &v); // the producer's constant, not an intensity constant
  EXPECT_EQ(bc.code.back().operands[2], bc.code[1].operands[0]);
}

TEST_F(FilterInputs, RotationOfTheDirectionalWarp) {
  auto& warp    = r.add<DirWarpNode>();
  warp.rotation = 0.25f;
  r.emit(b, warp);
  // Rotation is the fourth input, hence index 3 in the code. The single number is spread over all
  // four components.
  EXPECT_EQ(bc.code[3].imm4, splat(0.25f));
  EXPECT_EQ(bc.code[3].operands[0].valueClass, ValueClass::ColorTexture);

  // Fresh records and a fresh builder restart numbering at 0. The result takes 0 and the five
  // inputs take 1 to 5, so input 3 ends up in register 4 and at code index 3.
  MaterialBytecode          bc2;
  MaterialBytecode::Builder b2(bc2);
  Records                   r2;
  auto&                     warp2 = r2.add<DirWarpNode>();
  auto&                     uv    = r2.add<TexCoordNode>();
  r2.connect(uv, 0, warp2, 3);
  r2.emit(b2, warp2);
  const auto& main = bc2.code.back();
  EXPECT_EQ(main.op, Opcode::DirectionalWarp);
  EXPECT_EQ(main.operands[4], vid(Tex, 4)); // the texture coordinates' register
  EXPECT_EQ(bc2.code[3].op, Opcode::TexCoord);
}

TEST_F(FilterInputs, LevelsTakeAVectorSourceAndMirrorFlagsAreZeroOrOne) {
  auto& levels = r.add<LevelsNode>();
  auto& v      = r.add<Vec4Node>();
  r.connect(v, 0, levels, 0);
  r.emit(b, levels);
  // The producer's register goes straight into an input that otherwise holds a colour constant;
  // its class stays Vec.
  EXPECT_EQ(bc.code.back().operands[1], vid(Vec, 1));

  auto& mirror   = r.add<MirrorNode>();
  mirror.invertY = 1;
  r.emit(b, mirror);
  // A mirror emits five constants and itself, so its code begins six from the end. Offsets 2 and 4
  // are the two flags; only the second was set.
  const size_t at = bc.code.size() - 6;
  EXPECT_EQ(bc.code[at + 2].imm4, Zero);
  EXPECT_EQ(bc.code[at + 4].imm4, splat(1));

  auto& transform      = r.add<Transform2dNode>();
  transform.matteColor = {0.1f, 0.2f, 0.3f, 0.4f};
  r.emit(b, transform);
  // The matte colour is the last constant, directly before the Transform2d instruction.
  EXPECT_EQ(bc.code[bc.code.size() - 2].imm4, (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(bc.code[bc.code.size() - 2].operands[0].valueClass, ValueClass::ColorTexture);
}

TEST_F(FilterInputs, TileSamplerWithNothingConnected) {
  auto& tiles = r.add<TileSamplerNode>();
  EXPECT_EQ(r.emit(b, tiles), vid(Tex, 0));
  // Ten inputs: three vector parameters first, then seven maps as colours. Sources have no
  // constants, because an empty one is left out altogether.
  const std::vector<Const> constants = {
      {Vec, {16, 16, 0, 0}}, {Vec, Zero},     {Vec, splat(1)}, {Col, splat(1)}, {Col, {0.5f, 0.5f, 0, 0}},
      {Col, Zero},           {Col, splat(1)}, {Col, splat(1)}, {Col, Zero},     {Col, Zero},
  };
  // The extra three are the sampler and two Nops. An instruction has eight operand slots, and the
  // result, three parameters and seven maps already make eleven, so the Nops directly after the
  // sampler carry the maps and the sources.
  ASSERT_EQ(bc.code.size(), constants.size() + 3);
  for(size_t k = 0; k < constants.size(); ++k) {
    EXPECT_EQ(bc.code[k].op, Opcode::Constant) << k;
    // Register 0 belongs to the sampler's result, so constant k sits in register k + 1.
    EXPECT_EQ(bc.code[k].operands[0], vid(constants[k].cls, uint16_t(k + 1))) << k;
    EXPECT_EQ(bc.code[k].imm4, constants[k].value) << k;
  }
  const auto& main = bc.code[10];
  EXPECT_EQ(main.op, Opcode::TileSampler);
  EXPECT_EQ(main.imm, 0u);
  EXPECT_EQ(main.source, &tiles);
  EXPECT_EQ(main.operands[0], vid(Tex, 0));
  EXPECT_EQ(main.operands[1], vid(Vec, 1));
  EXPECT_EQ(main.operands[3], vid(Vec, 3));
  EXPECT_EQ(main.operands[4], ValueId{});
  const auto& maps = bc.code[11];
  EXPECT_EQ(maps.op, Opcode::Nop);
  EXPECT_EQ(maps.source, nullptr);
  for(uint16_t k = 0; k < 7; ++k)
    EXPECT_EQ(maps.operands[k], vid(Col, uint16_t(4 + k)));
  const auto& sources = bc.code[12];
  EXPECT_EQ(sources.op, Opcode::Nop);
  for(const ValueId& v : sources.operands)
    EXPECT_EQ(v, ValueId{});
}

TEST_F(FilterInputs, TileSamplerPacksItsSources) {
  const ProjectItem image = DesignerTest::makeItem("t.png");
  const ProjectItem graph = DesignerTest::makeItem("f.nfn");
  auto&             tiles = r.add<TileSamplerNode>();
  tiles.sources[3]        = image;
  tiles.sources[0]        = graph; // not an image: skipped
  tiles.maskMap           = graph; // a map keeps its place with its default colour
  auto& uv                = r.add<TexCoordNode>();
  auto& rot               = r.add<TexCoordNode>();
  r.connect(uv, 0, tiles, 11); // Source2
  // Inputs 0 to 2 are parameters and 3 to 9 maps, so input 5 is map 2, checked below as operand 2.
  // Sources begin at 10, which makes input 11 the second one.
  r.connect(rot, 0, tiles, 5); // the rotation map
  r.emit(b, tiles);

  // Read from the end, since the number of instructions before the sampler depends on what is
  // connected.
  const auto& main    = bc.code[bc.code.size() - 3];
  const auto& maps    = bc.code[bc.code.size() - 2];
  const auto& sources = bc.code[bc.code.size() - 1];
  EXPECT_EQ(main.op, Opcode::TileSampler);
  // Counts the sources in use: the connected second one and the image in the fourth slot. The
  // first slot's item is no image and does not count.
  EXPECT_EQ(main.imm, 2u);
  ASSERT_EQ(bc.items.size(), 1u);
  EXPECT_EQ(bc.items[0], image);

  // The rotation map is the producer's value; the mask map its default colour.
  const auto findResult = [&](const ValueId& v) -> const MaterialBytecode::Instruction* {
    // Nops are skipped because their operand 0 is a value they carry, not a result; the maps or
    // sources Nop could otherwise pass for the producer.
    for(const auto& ins : bc.code)
      if(ins.op != Opcode::Nop && ins.operands[0] == v)
        return &ins;
    return nullptr;
  };
  ASSERT_NE(findResult(maps.operands[2]), nullptr);
  EXPECT_EQ(findResult(maps.operands[2])->source, &rot);
  EXPECT_EQ(findResult(maps.operands[4])->imm4, splat(1));

  // The gaps are closed: the second source moves to operand 0 and the fourth to operand 1, and the
  // remaining slots stay empty. Maps are not packed this way, as their position says which map
  // they are.
  ASSERT_NE(findResult(sources.operands[0]), nullptr);
  EXPECT_EQ(findResult(sources.operands[0])->source, &uv);
  ASSERT_NE(findResult(sources.operands[1]), nullptr);
  EXPECT_EQ(findResult(sources.operands[1])->op, Opcode::Image);
  EXPECT_EQ(sources.operands[2], ValueId{});
}

}
