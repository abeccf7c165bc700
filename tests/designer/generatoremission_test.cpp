// What the noise, pattern, gradient, mesh-map, fill and distance kinds emit.

#include "designer/anoisenode.h"
#include "designer/filltocolornode.h"
#include "designer/filltomapnode.h"
#include "designer/meshmapnode.h"
#include "designer/nodekinds.h"
#include "designer/pixelrandnode.h"
#include "designer/scalednoisenode.h"
#include "designer/texcoordnode.h"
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

TEST(GeneratorEmission, NewNodesEmitTheirStoredValuesThenOneInstruction) {
  // Each list gives the expected constants in operand order, with their class. These kinds share
  // one list because they have the same two inputs and defaults.
  const std::vector<Const> scaleAndDisorder = {{Vec, {16, 16, 0, 0}}, {Vec, Zero}};
  expectNewNode(NodeKind::Perlin, Opcode::Perlin, scaleAndDisorder);
  expectNewNode(NodeKind::Simplex, Opcode::Simplex, scaleAndDisorder);
  expectNewNode(NodeKind::Cells1, Opcode::Cells1, scaleAndDisorder);
  expectNewNode(NodeKind::Cells3, Opcode::Cells3, scaleAndDisorder);
  expectNewNode(NodeKind::Crystal2, Opcode::Crystal, scaleAndDisorder);
  // The extra value sits between scale and disorder, so the disorder moves up by one operand.
  expectNewNode(NodeKind::Cells2, Opcode::Cells2, {{Vec, {16, 16, 0, 0}}, {Vec, splat(0.05f)}, {Vec, Zero}});
  expectNewNode(NodeKind::WNoise, Opcode::WNoise, {{Vec, Zero}});
  expectNewNode(NodeKind::BNoise, Opcode::BNoise, {{Vec, Zero}});
  expectNewNode(NodeKind::ANoise, Opcode::ANoise, {{Vec, {2, 128, 0, 0}}, {Vec, Zero}, {Vec, Zero}});

  expectNewNode(NodeKind::Shape, Opcode::Shape,
                {{Vec, Zero}, {Vec, {1, 1, 0, 0}}, {Vec, splat(1)}, {Vec, {1, 1, 0, 0}}, {Vec, Zero}});
  expectNewNode(NodeKind::GradientLinear, Opcode::GradientLinear, {{Vec, splat(1)}, {Vec, splat(0.5f)}, {Vec, Zero}});
  expectNewNode(NodeKind::PixelRand, Opcode::PixelNoise, {{Vec, {16, 16, 0, 0}}, {Vec, Zero}, {Vec, Zero}});
  expectNewNode(NodeKind::FractialNoise, Opcode::FractalNoise,
                {{Vec, splat(1)}, {Vec, splat(1)}, {Vec, Zero}, {Vec, splat(16)}, {Vec, Zero}});
  expectNewNode(NodeKind::Polygon, Opcode::Polygon,
                {{Vec, splat(3)}, {Vec, Zero}, {Vec, Zero}, {Vec, Zero}, {Vec, splat(1)}});

  // The fill input is a texture port. Left unconnected it becomes a zero constant of the colour
  // class, where the numeric ports give plain vectors.
  expectNewNode(NodeKind::Fill, Opcode::Fill, {{Col, Zero}});
  expectNewNode(NodeKind::FillToSize, Opcode::FillToSize, {{Col, Zero}, {Vec, Zero}});
  expectNewNode(NodeKind::FillToGradient, Opcode::FillToGradient,
                {{Col, Zero}, {Col, Zero}, {Vec, splat(1)}, {Vec, Zero}, {Vec, Zero}, {Vec, Zero}});
  expectNewNode(NodeKind::FillToPosition, Opcode::FillToPosition, {{Col, Zero}});
  expectNewNode(NodeKind::FillToColor, Opcode::FillToColor, {{Col, Zero}, {Col, Zero}});
  // "RGBA" has no pin: it is always a constant, between the fill and the disorder.
  expectNewNode(NodeKind::FillToRandColor, Opcode::FillToRandom, {{Col, Zero}, {Vec, Zero}, {Vec, Zero}});
  expectNewNode(NodeKind::Distance, Opcode::Distance, {{Col, Zero}, {Vec, splat(0.1f)}});
}

class GeneratorInputs : public DesignerTest::EmissionFixture {};

TEST_F(GeneratorInputs, PinlessFlagsAreConstants) {
  auto& noise = r.add<PixelRandNode>();
  // The property is used as a flag: 0.5 is not zero, so the constant comes out as 1.
  noise.setProperty(2, Variant(0.5f));
  r.emit(b, noise);
  EXPECT_EQ(bc.code[2].imm4, splat(1));
  // Operand 0 is the result, so the constant at index 2 is read as operand 3.
  EXPECT_EQ(bc.code.back().operands[3], bc.code[2].operands[0]);

  auto& anoise  = r.add<ANoiseNode>();
  anoise.rotate = 1;
  r.emit(b, anoise);
  // Counted from the end, because the code of the first node precedes it. The instruction is last
  // and its three constants come before it, so this is the second of them.
  EXPECT_EQ(bc.code[bc.code.size() - 3].imm4, splat(1));
}

TEST_F(GeneratorInputs, ConnectedInputsSupplyTheirOperands) {
  auto& crystal = r.add<Crystal2Node>();
  auto& v       = r.add<Vec1Node>();
  // Slot 1 is connected, so the code of v takes the place of the second constant and the total
  // stays at three.
  r.connect(v, 0, crystal, 1);
  r.emit(b, crystal);
  ASSERT_EQ(bc.code.size(), 3u);
  EXPECT_EQ(bc.code.back().op, Opcode::Crystal);
  EXPECT_EQ(bc.code.back().operands[2], vid(Vec, 2));
  EXPECT_EQ(bc.code[1].source, &v);

  auto&      color = r.add<FillToColorNode>();
  const auto img   = DesignerTest::makeItem("c.png");
  color.color      = img;
  r.emit(b, color);
  // The image is loaded right before the fill instruction, in the place where an unset colour
  // would have had its constant.
  EXPECT_EQ(bc.code[bc.code.size() - 2].op, Opcode::Image);
  EXPECT_EQ(bc.code[bc.code.size() - 2].item, 0u);
  ASSERT_EQ(bc.items.size(), 1u);
  EXPECT_EQ(bc.items[0], img);
}

TEST_F(GeneratorInputs, FillMapperListsItsPresentSources) {
  const ProjectItem image = DesignerTest::makeItem("m.png");
  const ProjectItem graph = DesignerTest::makeItem("m.nmat");

  auto& empty      = r.add<FillToMapNode>();
  empty.sources[1] = graph; // not an image: skipped, and no constant for it
  r.emit(b, empty);
  // Two constants, the mapper and one record make four. The skipped item adds nothing, and the
  // record is emitted even when it has no sources to list.
  ASSERT_EQ(bc.code.size(), 4u);
  EXPECT_EQ(bc.code[2].op, Opcode::FillMapper);
  // The immediate counts the sources that are present, not the slots.
  EXPECT_EQ(bc.code[2].imm, 0u);
  // The two constants hold registers 1 and 2 in a new builder, so register 0 was taken before the
  // inputs were emitted.
  EXPECT_EQ(bc.code[2].operands[1], vid(Col, 1));
  EXPECT_EQ(bc.code[2].operands[2], vid(Vec, 2));
  EXPECT_EQ(bc.code[2].operands[3], ValueId{});
  EXPECT_EQ(bc.code[3].op, Opcode::Nop);
  EXPECT_EQ(bc.code[3].operands[0], ValueId{});
  EXPECT_EQ(bc.code[3].source, nullptr);

  auto& mapper      = r.add<FillToMapNode>();
  // The sources are set with gaps: index 0 holds an item that is not an image, index 1 gets a
  // connection below, and index 3 holds an image.
  mapper.sources[3] = image;
  mapper.sources[0] = graph;
  auto& uv          = r.add<TexCoordNode>();
  r.connect(uv, 0, mapper, 3); // Source2
  r.emit(b, mapper);
  // Both references are taken after the emission, since emitting appends to the code and could
  // move what they refer to.
  const auto& main   = bc.code[bc.code.size() - 2];
  const auto& record = bc.code.back();
  EXPECT_EQ(main.op, Opcode::FillMapper);
  // Source2 through its connection and Source4 through its image make two.
  EXPECT_EQ(main.imm, 2u);
  EXPECT_EQ(main.source, &mapper);
  EXPECT_EQ(bc.code[bc.code.size() - 4].op, Opcode::TexCoord); // Source2's producer
  EXPECT_EQ(record.operands[0], bc.code[bc.code.size() - 4].operands[0]);
  EXPECT_EQ(bc.code[bc.code.size() - 3].op, Opcode::Image); // Source4's image
  // Sources are packed in order without gaps, so Source4 lands in operand 1 of the record,
  // directly after Source2.
  EXPECT_EQ(record.operands[1], bc.code[bc.code.size() - 3].operands[0]);
  EXPECT_EQ(record.operands[2], ValueId{});
  // The graph item was skipped in both nodes and did not enter the table.
  ASSERT_EQ(bc.items.size(), 1u);
  EXPECT_EQ(bc.items[0], image);
}

TEST(MeshMaps, OneInstructionNamingTheMap) {
  struct Case {
      NodeKind kind;
      uint8_t  mapKind;
  };
  // Kind ids and map kinds run in different orders.
  const Case cases[] = {
      {NodeKind::MeshPosition, 0},  {NodeKind::MeshNormal, 1},    {NodeKind::MeshIdMap, 4},
      {NodeKind::MeshCurvature, 2}, {NodeKind::MeshThickness, 3}, {NodeKind::MeshAmbient, 5},
  };
  for(const Case& c : cases) {
    // Names the kind in a failure message, since all the cases run through the same checks.
    SCOPED_TRACE(std::string(kindName(c.kind)));
    Records r;
    auto    made = Node::createByKind(c.kind);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags, Node::Compact);
    // The fixture takes over the node here, so the later checks use this reference and not the
    // moved-from pointer.
    const Node& node = r.adopt(std::move(made));

    MaterialBytecode          bc;
    MaterialBytecode::Builder b(bc);
    EXPECT_EQ(r.emit(b, node), vid(Tex, 0));
    ASSERT_EQ(bc.code.size(), 1u);
    const auto& ins = bc.code[0];
    EXPECT_EQ(ins.op, Opcode::MeshMap);
    EXPECT_EQ(ins.noThumbnail, 1);
    EXPECT_EQ(ins.imm, c.mapKind);
    // A mesh map has no inputs, so the operand after the result stays empty.
    EXPECT_EQ(ins.operands[1], ValueId{});
    EXPECT_EQ(ins.source, &node);
    // The compiler sets bit (immediate mod 32) of the map mask: curvature asks for 0x04.
    EXPECT_EQ(1u << (ins.imm % 32), 1u << c.mapKind);
  }
}

TEST(MeshMaps, OnlyTheNormalsKeepAMapType) {
  using DesignerTest::loadNode;
  using DesignerTest::saveNode;
  auto normals = loadNode(R"({"type": "mesh_norm_map", "x": 4, "mapType": 2})");
  EXPECT_EQ(normals->property(0), Variant(int32_t(2)));
  // The map type can be read as property 0 but is not listed, so code that goes through
  // properties() does not see it.
  EXPECT_TRUE(normals->properties().empty());
  normals->setProperty(0, Variant(3.f)); // only an int
  normals->setProperty(1, Variant(int32_t(5)));
  EXPECT_EQ(normals->property(0), Variant(int32_t(2)));
  // For this node an index out of range is ignored on write and empty on read. The position map
  // below throws in both cases.
  EXPECT_TRUE(normals->property(1).isEmpty());
  EXPECT_EQ(Node::clone(*normals)->property(0), Variant(int32_t(2)));
  EXPECT_EQ(saveNode(*normals), "{\n \"type\":\"mesh_norm_map\",\n \"x\":4,\n \"y\":0,\n \"mapType\":2\n}");
  // A file without "mapType" gives an int 0, not an empty value.
  EXPECT_EQ(loadNode(R"({"type": "mesh_norm_map"})")->property(0), Variant(int32_t(0)));

  auto position = Node::createByKind(NodeKind::MeshPosition);
  EXPECT_EQ(saveNode(*position), "{\n \"type\":\"mesh_pos_map\",\n \"x\":0,\n \"y\":0\n}");
  EXPECT_THROW(position->property(0), std::runtime_error);
  EXPECT_THROW(position->setProperty(0, Variant(int32_t(1))), std::runtime_error);
}

}
