// The five mask blend modes without an instruction of their own go through a call of the
// standard library's "nodes/blend.nmat": a layer with two painted masks, composed by the
// layer-stack program and run by the executor, against the blend table.

#include "app/foundation/assetkind.h"
#include "app/foundation/contentptr.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "compiler/materialexec.h"
#include "compiler/nodegraphcompiler.h"
#include "designer/nodegraph.h"
#include "gpu/channelset.h"
#include "paint/filleffect.h"
#include "paint/layerstackbuilder.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/file.h"
#include "tests/gpu/execfixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using StdLibTest::Installed;

// Masks are sampled with anisotropic filtering, which smears a hard edge over a texel or two
// even at 1:1: each value covers a block of texels, and only the middle of a block is read.
constexpr uint32_t N     = 64;
constexpr uint32_t Block = 8;
bool               middleOfBlock(size_t i) {
                const size_t x = i % N % Block, y = i / N % Block;
                return x >= 3 && x <= 4 && y >= 3 && y <= 4;
}
using Texel = std::array<float, 4>;

// A layer whose fill writes only albedo, in grey v.
Paint::Layer albedoLayer(float v) {
  auto fill = std::make_unique<Paint::FillEffect>();
  fill->hide.fill(1);
  fill->hide[0]  = 0;
  fill->color[0] = Vec4{v, v, v, 1};
  Paint::Layer l;
  l.addEffect(std::move(fill));
  return l;
}

class MaskBlend : public ZorvaTest::GpuExecTest {
  protected:
    void SetUp() override {
      GpuExecTest::SetUp();
      if(IsSkipped())
        return;
      workspace = std::make_unique<Workspace>(Installed / "std.rpro", nullptr);
      mexec     = std::make_unique<MaterialExec>(*ctx);
      blend     = workspace->projectsSnapshot()->front().findItem("nodes/blend.nmat");
      ASSERT_EQ(blend.kind(), AssetKind::NodeMaterial);
    }
    void TearDown() override {
      mexec.reset();
      doc   = Paint::PaintMesh();
      blend = ProjectItem();
      workspace.reset();
      GpuExecTest::TearDown();
    }

    // The bytecode keeps the fragment pipeline that calls use in place of running it, or not.
    void deliverBlendGraph(bool onePass) {
      StdLibTest::deliverGraph(blend, dev(), N, onePass);
      ASSERT_EQ(blend.content<Designer::MaterialBytecode>() != nullptr &&
                    blend.content<Designer::MaterialBytecode>()->pipeline != nullptr,
                onePass);
    }

    // A painted mask holding the values, one per texel.
    std::unique_ptr<Paint::PaintMaskEffect> paintedMask(const std::vector<float>& values, uint8_t mode, float opacity) {
      auto m     = std::make_unique<Paint::PaintMaskEffect>(1, 0);
      m->blend   = LayerBlend(mode);
      m->opacity = opacity;
      std::vector<Texel> px;
      for(float v : values)
        px.push_back({v, v, v, 1});
      const auto source = dev().texture(Tempest::TextureFormat::RGBA32F, N, N, px.data());
      // Floats hold the values exactly, 0.5 included.
      m->targets.at(0) = RenderTarget(dev(), Tempest::TextureFormat::RGBA32F, N, N);
      exec->copyTexture(m->targets[0], source);
      return m;
    }

    // A black layer under a white one whose masks are `dst` and, blended over it, `src`: the
    // composed albedo is then the layer's mask.
    std::vector<float> composeMask(const std::vector<float>& src, const std::vector<float>& dst, uint8_t mode,
                                   float opacity) {
      doc = Paint::PaintMesh();
      doc.textureSets.resize(1);
      Paint::TextureSet& set = doc.textureSets[0];
      set.format             = PixelFormat{int32_t(N), int32_t(N), 16, 4, false};
      set.tileSizes.assign(1, Paint::TextureSet::TileSize{});
      Paint::Layer top = albedoLayer(1.f);
      // The last mask is composed first; the first one is blended over it.
      top.addMask(paintedMask(src, mode, opacity));
      top.addMask(paintedMask(dst, 0, 1.f));
      set.layers.push_back(std::move(top));
      set.layers.push_back(albedoLayer(0.f));

      int32_t    status = -1;
      const auto code   = Paint::LayerStackBuilder::forLayerStack(set, status);
      EXPECT_EQ(status, 0);
      bool calls = false;
      for(const auto& ins : code.code)
        calls = calls || ins.op == Designer::Opcode::Call;
      // A mask of opacity 0 over another is left out.
      EXPECT_EQ(calls, opacity != 0.f && (mode == 4 || mode == 5 || mode == 6 || mode >= 8)) << "mode " << int(mode);

      ChannelSet out(1, set.format);
      ExecTarget target;
      target.paintMesh  = &doc;
      target.textureSet = 0;
      target.tile       = 0;
      EXPECT_EQ(mexec->exec(code, out, target, nullptr, 0), MaterialExec::Done);

      RenderTarget f(dev(), Tempest::TextureFormat::RGBA32F, N, N);
      exec->copyTexture(f, out[0][0].texture());
      const auto         bytes = dev().readTexels(f.texture());
      std::vector<float> albedo(N * N);
      for(size_t i = 0; i < albedo.size(); ++i)
        std::memcpy(&albedo[i], bytes.data() + i * 16, 4);
      return albedo;
    }

    void expectTable(bool onePass) {
      deliverBlendGraph(onePass);
      // Every pair of five values, d = 0.5 exactly among them: s changes from block to block
      // along the rows, d down the columns.
      const float        values[] = {0.f, 0.2f, 0.5f, 0.7f, 1.f};
      std::vector<float> src(N * N), dst(N * N);
      for(size_t i = 0; i < src.size(); ++i) {
        src[i] = values[(i % N / Block) % 5];
        dst[i] = values[(i / N / Block) % 5];
      }
      for(int mode : {4, 5, 6, 8, 9, 10}) {
        for(float opacity : {0.f, 0.4f, 1.f}) {
          SCOPED_TRACE("mode " + std::to_string(mode) + ", opacity " + std::to_string(opacity));
          const auto albedo = composeMask(src, dst, uint8_t(mode), opacity);
          for(size_t i = 0; i < albedo.size(); ++i) {
            if(!middleOfBlock(i))
              continue;
            const float want = StdLibTest::blendedMask(mode, src[i], dst[i], opacity);
            ASSERT_NEAR(albedo[i], want, 1.f / 255.f) << "s " << src[i] << ", d " << dst[i];
          }
        }
      }
    }

    std::unique_ptr<Workspace>    workspace;
    std::unique_ptr<MaterialExec> mexec;
    ProjectItem                   blend;
    Paint::PaintMesh              doc;
};

}

TEST_F(MaskBlend, CalledAsOneFragmentPassTheBlendFollowsTheTable) { expectTable(true); }

TEST_F(MaskBlend, CalledInstructionByInstructionTheBlendFollowsTheTable) { expectTable(false); }
