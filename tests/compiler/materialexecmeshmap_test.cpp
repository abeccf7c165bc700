// Mesh maps in runs: cheap maps drawn on the spot, baked ones taken from the paint mesh's table
// at the tile's size or requested from the baker, and white where there is nothing to bake from.

#include "designer/meshmapnode.h"
#include "designer/pbroutnode.h"
#include "paint/meshmaps.h"
#include "paint/paintmesh.h"
#include "tests/app/itemfixture.h"
#include "tests/compiler/materialexecfixture.h"
#include "tests/paint/meshfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Designer;
using Paint::MeshMaps;
using Tempest::TextureFormat;
using ZorvaTest::GraphBuilder;

class ExecMeshMap : public ZorvaTest::GraphExecTest {
  protected:
    void SetUp() override {
      GraphExecTest::SetUp();
      if(IsSkipped())
        return;
      Mesh m = MeshFixture::sample();
      for(size_t i = 0; i < m.materials.size(); ++i)
        m.groupTrianglesByTile(i);
      m.collectVertexColors();
      m.computeChunkBounds();
      m.uploadBuffers(dev());
      doc = std::make_unique<Paint::PaintMesh>(std::move(m));
      for(auto& set : doc->textureSets) {
        set.format.width  = TileSide;
        set.format.height = TileSide;
      }
      target.paintMesh = doc.get();
      target.meshMaps  = &maps;
      target.paintItem = project.item("meshes/p.dmat");
    }
    void TearDown() override {
      doc.reset();
      GraphExecTest::TearDown();
    }

    template <class MapNode>
    MaterialBytecode reading(uint32_t size) {
      GraphBuilder g;
      auto&        out = g.add<PbrOutNode>();
      g.connect(g.add<MapNode>(), 0, out, 0);
      return g.compile(size, size);
    }

    // A map in the table as a bake would leave it there; a flat grey tells it from white.
    const RenderTarget& bake(uint8_t kind, uint32_t size) {
      RenderTarget& slot = maps.at(0, 0, kind);
      slot               = RenderTarget(dev(), Paint::meshMapFormat(kind), size, size);
      exec->clear(slot, {0.25f, 0.25f, 0.25f, 0.25f});
      return slot;
    }

    // The size the baker gives every tile's maps.
    static constexpr uint32_t         TileSide = 64;
    const ItemFixture::TestProject    project{"meshes/p.dmat"};
    std::unique_ptr<Paint::PaintMesh> doc;
    MeshMaps                          maps;
    ExecTarget                        target;
};

TEST_F(ExecMeshMap, CheapMapsAreDrawnAtTheRunSizeAndNothingIsRequested) {
  ASSERT_EQ(run(reading<MeshPositionNode>(64), 64, 64, target), MaterialExec::Done);
  EXPECT_TRUE(bakes.empty());
  RenderTarget expected(dev(), TextureFormat::RGBA16, 64, 64);
  exec->bakePosition(expected, doc->mesh.drawList(), 0, 0);
  RenderTarget e32(dev(), TextureFormat::RGBA32F, 64, 64);
  exec->copyTexture(e32, expected.texture());
  const auto want = readRgba32f(e32.texture());
  EXPECT_EQ(ZorvaTest::mismatches(
                channel(0), 64, 64, [&](uint32_t x, uint32_t y) { return want[y * 64 + x]; }, 2e-3f,
                [&](uint32_t x, uint32_t y) {
                  // The run's copy of the map may soften the triangles' edges.
                  return want[y * 64 + x][3] != want[y * 64 + ((x + 1) % 64)][3] ||
                         want[y * 64 + x][3] != want[((y + 1) % 64) * 64 + x][3] ||
                         want[y * 64 + x][3] != want[y * 64 + ((x + 63) % 64)][3] ||
                         want[y * 64 + x][3] != want[((y + 63) % 64) * 64 + x][3];
                }),
            "");
}

// A baked map is current at the tile's size, whatever the run's: a node graph's preview runs at
// the graph's size on the preview mesh, whose maps the baker makes at the tile's size.
TEST_F(ExecMeshMap, BakedMapsOfAnotherSizeThanTheTilesAreRequestedAndTheRunWaits) {
  struct Case {
      const char* name;
      uint8_t     kind;
      MaterialBytecode (ExecMeshMap::*program)(uint32_t);
  };
  const Case cases[] = {
      {"ambient", MeshMaps::Ambient, &ExecMeshMap::reading<MeshAmbientNode>},
      {"thickness", MeshMaps::Thickness, &ExecMeshMap::reading<MeshThicknessNode>},
      {"curvature", MeshMaps::Curvature, &ExecMeshMap::reading<MeshCurvatureNode>},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bakes.clear();
    bake(c.kind, TileSide / 2); // the set has been resized since
    EXPECT_EQ(run((this->*c.program)(TileSide), TileSide, TileSide, target), MaterialExec::WaitForBaker);
    ASSERT_EQ(bakes.size(), 1u);
    EXPECT_EQ(bakes[0].item, target.paintItem);
    EXPECT_EQ(bakes[0].set, 0u);
    EXPECT_EQ(bakes[0].tile, 0u);
    EXPECT_EQ(bakes[0].kind, c.kind);

    // At the tile's size the map is read as it is, by runs of any size.
    bake(c.kind, TileSide);
    for(uint32_t side : {TileSide, 2 * TileSide}) {
      SCOPED_TRACE(side);
      bakes.clear();
      ASSERT_EQ(run((this->*c.program)(side), side, side, target), MaterialExec::Done);
      EXPECT_TRUE(bakes.empty());
      EXPECT_NEAR(channel(0)[0][0], 0.25f, 1e-3f);
    }
  }
}

TEST_F(ExecMeshMap, WithoutAMeshToBakeFromEveryMapIsWhite) {
  struct Case {
      const char* name;
      bool        mesh;
      uint64_t    set;
  };
  // Texture set 1 of a mesh whose second material has lost its tiles.
  doc->mesh.materials[1].tiles.clear();
  for(const Case c : {Case{"no paint mesh", false, 0}, Case{"a set without tiles", true, 1}}) {
    SCOPED_TRACE(c.name);
    ExecTarget t = target;
    t.paintMesh  = c.mesh ? doc.get() : nullptr;
    t.textureSet = c.set;
    bakes.clear();
    for(auto program : {&ExecMeshMap::reading<MeshPositionNode>, &ExecMeshMap::reading<MeshAmbientNode>}) {
      ASSERT_EQ(run((this->*program)(32), 32, 32, t), MaterialExec::Done);
      EXPECT_EQ(channel(0)[0], (GpuExec::Vec4{1, 1, 1, 1}));
    }
    EXPECT_TRUE(bakes.empty());
  }
}

TEST_F(ExecMeshMap, KindSixIsWhiteAndLaterKindsLeaveTheRegister) {
  for(const uint8_t kind : {uint8_t(6), uint8_t(7)}) {
    MaterialBytecode              bc;
    MaterialBytecode::Instruction ins;
    ins.op          = Opcode::MeshMap;
    ins.imm         = kind;
    ins.operands[0] = {ValueClass::Texture, 0, 2};
    bc.code.push_back(ins);
    mexec->startRegisters(bc);
    mexec->value(ins.operands[0]).setConstant({0.5f, 0, 0, 0});
    MaterialExec::RunTarget  run;
    MaterialExec::RunContext rc;
    run.target   = target;
    rc.target    = &run;
    rc.runFormat = PixelFormat{32, 32, 8, 4, false};
    ASSERT_EQ(mexec->execInstruction(rc, ins, nullptr), MaterialExec::Done);
    const GpuValue& v = mexec->value(ins.operands[0]);
    if(kind == 6) {
      ASSERT_EQ(v.tag(), GpuValue::Borrowed);
      EXPECT_EQ(&v.texture(), &mexec->whiteTexture());
    } else {
      EXPECT_EQ(v.tag(), GpuValue::Constant);
    }
  }
}

}
