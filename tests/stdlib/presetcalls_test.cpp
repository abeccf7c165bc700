// The node palette's presets as function nodes call them: whatever the preset's kind (a
// function, a mask or a material), the caller receives its channel 0.

#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "compiler/materialexec.h"
#include "designer/funcnode.h"
#include "designer/pbroutnode.h"
#include "designer/rgbasplitnode.h"
#include "designer/texcoordnode.h"
#include "gpu/channelset.h"
#include "tests/gpu/execfixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Calls each preset from a small material graph built in code, runs that graph on the GPU and
// compares the red of channel 0 with a formula of u. The first component of the texture coordinate
// feeds the preset's first argument, the remaining arguments are set as constants, and the call's
// first output goes to the first input of the result node. The fixture's workspace and executor
// serve all cases of a test, while each call builds and compiles a caller graph of its own.
constexpr uint32_t N = 16;

class PresetCalls : public ZorvaTest::GpuExecTest {
  protected:
    void SetUp() override {
      GpuExecTest::SetUp();
      // A skip in the base SetUp only leaves that function, so without this check the lines below
      // would still run.
      if(IsSkipped())
        return;
      workspace = std::make_unique<Workspace>(StdLibTest::Installed / "std.rpro", nullptr);
      mexec     = std::make_unique<MaterialExec>(*ctx);
    }
    void TearDown() override {
      // Released before the base class tears down, since the executor was built on its ctx.
      mexec.reset();
      workspace.reset();
      GpuExecTest::TearDown();
    }

    // A material whose albedo is the preset called with u (the texture coordinate) as its
    // first argument and the given values for the others; channel 0 of the run, per texel.
    std::vector<float> callWithU(const char* path, const std::vector<Variant>& others) {
      const ProjectItem preset = workspace->projectsSnapshot()->front().findItem(path);
      StdLibTest::deliverGraph(preset, dev(), N);

      Designer::NodeGraph caller;
      // Drops whatever nodes a new graph starts with, so that the four added below are its whole
      // content.
      caller.nodes.clear();
      auto* uv    = static_cast<Designer::TexCoordNode*>(&addNode(caller, std::make_unique<Designer::TexCoordNode>()));
      auto* split = &addNode(caller, std::make_unique<Designer::RgbaSplitNode>());
      auto* call  = static_cast<Designer::FuncNode*>(&addNode(caller, std::make_unique<Designer::FuncNode>(preset)));
      auto* out   = &addNode(caller, std::make_unique<Designer::PbrOutNode>());
      // Has to come before the connections: the call's inputs are expected to match the preset's
      // arguments only after it.
      EXPECT_TRUE(caller.refresh()) << "the preset's arguments did not become ports";
      EXPECT_TRUE(caller.addConnection(uv, 0, split, 0));
      EXPECT_EQ(call->inputs().size(), others.size() + 1);
      EXPECT_TRUE(caller.addConnection(split, 0, call, 0));
      // Input 0 is already wired to u, so the constants start at property 1: for clamp, 0.3 goes
      // to property 1 and 0.7 to property 2.
      for(size_t i = 0; i < others.size(); ++i)
        call->setProperty(i + 1, others[i]);
      EXPECT_TRUE(caller.addConnection(call, 0, out, 0));

      int32_t    status = -1;
      const auto bc     = Designer::NodeGraphCompiler::compile(caller, {N, N, 8}, status, &dev());
      EXPECT_EQ(status, Designer::NodeGraphCompiler::Compiled);
      ChannelSet channels(1, PixelFormat{int32_t(N), int32_t(N), 16, 4, false});
      EXPECT_EQ(mexec->exec(bc, channels, ExecTarget{}, nullptr, 0), MaterialExec::Done);
      RenderTarget f(dev(), Tempest::TextureFormat::RGBA32F, N, N);
      exec->copyTexture(f, channels[0][0].texture());
      const auto         px = readRgba32f(f.texture());
      std::vector<float> red;
      for(const auto& p : px)
        red.push_back(p[0]);
      return red;
    }

    static Designer::Node& addNode(Designer::NodeGraph& g, std::unique_ptr<Designer::Node> n) {
      // Taken before the move: moving the unique_ptr passes on ownership but leaves the node at
      // its address.
      Designer::Node& ref = *n;
      g.addNode(std::move(n));
      return ref;
    }

    std::unique_ptr<Workspace>    workspace;
    std::unique_ptr<MaterialExec> mexec;
};

// u at the centre of texel i, from its column alone: texels 1 and 17 both give 1.5 / 16 = 0.09375.
float uOf(size_t i) { return (float(i % N) + 0.5f) / float(N); }

}

TEST_F(PresetCalls, FunctionMaskAndMaterialPresetsAnswerWithTheirChannelZero) {
  const struct {
      const char*                 path;
      std::vector<Variant>        others;
      std::function<float(float)> want;
  } cases[] = {
      {"nodes/clamp.nfn", {Variant(0.3f), Variant(0.7f)}, [](float u) { return std::clamp(u, 0.3f, 0.7f); }},
      {"nodes/invert.nmsk", {}, [](float u) { return 1.f - u; }},
      {"nodes/histogram_range.nmsk",
       {Variant(0.5f), Variant(0.4f)},
       [](float u) { return std::clamp((u - 0.5f) * 0.5f + 0.4f, 0.f, 1.f); }},
      {"nodes/luminance.nmat", {}, [](float u) { return u; }},
  };
  // The luminance case expects u itself because a grey value is unchanged by weights that add up
  // to 1. The ASSERT checks end the whole test at the first wrong texel, so later cases do not run
  // then.
  for(const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto got = callWithU(c.path, c.others);
    ASSERT_EQ(got.size(), size_t(N * N));
    for(size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(got[i], c.want(uOf(i)), 2e-3f) << "texel " << i % N << "," << i / N;
  }
}
