// Composing the sample mesh's first texture set (512², two UV tiles) with 5 and with 20 layers,
// taking turns of fill, node material (a Perlin noise graph) and painted material: the time of a
// full and of an incremental compose against seven copies of the set's size (one per channel),
// full against incremental, and per compose the queue submissions (GPU passes) and the host's
// waits on their fences.

#include "app/foundation/itemstorage.h"
#include "bench/deliveredgraphitem.h"
#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "compiler/nodegraphcompiler.h"
#include "designer/nodegraph.h"
#include "designer/scalednoisenode.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "tests/paint/meshfixture.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A node material: Perlin noise into the albedo, at the set's size.
Designer::MaterialBytecode noiseMaterial() {
  Designer::NodeGraph g;
  auto                noise    = std::make_unique<Designer::ScaledNoiseNode<Designer::NodeKind::Perlin>>();
  const auto*         producer = noise.get();
  g.addNode(std::move(noise));
  if(!g.addConnection(producer, 0, g.nodes.front().get(), 0))
    throw std::logic_error("the noise does not connect to the material output");
  int32_t    status = -1;
  const auto bc     = Designer::NodeGraphCompiler::compile(g, {512, 512, 8}, status, &ZorvaBench::device());
  if(status != Designer::NodeGraphCompiler::Compiled)
    throw std::logic_error("the noise material does not compile");
  return bc;
}

Paint::PaintMesh layeredMesh(size_t layers, const ProjectItem& node) {
  Paint::PaintMesh doc(MeshFixture::sample());
  for(auto& set : doc.textureSets) {
    set.format.width  = 512;
    set.format.height = 512;
    set.layers.clear();
  }
  auto& stack = doc.textureSets[0].layers;
  for(size_t i = 0; i < layers; ++i) {
    auto& layer = stack.emplace_back();
    switch(i % 3) {
    case 0: {
      auto fill      = std::make_unique<Paint::FillEffect>();
      fill->color[0] = Vec4{float(i) / float(layers), 0.5f, 0.25f, 1};
      layer.addEffect(std::move(fill));
      break;
    }
    case 1:
      layer.addEffect(std::make_unique<Paint::NodeMaterialEffect>(node));
      break;
    default:
      layer.addEffect(std::make_unique<Paint::PaintMaterialEffect>(2));
      break;
    }
  }
  return doc;
}

// The worker's thread stays idle: the benchmark composes on its own thread.
struct Composer {
    explicit Composer(size_t layers)
      : dev(ZorvaBench::device()), ctx(context()), solid(dev, ctx), worker(ctx, {}, {}), exec(ctx),
        node("noise.nmat", noiseMaterial()), mesh(layeredMesh(layers, node.item)),
        src(dev, Tempest::TextureFormat::RGBA8, 512, 512), copy(dev, Tempest::TextureFormat::RGBA8, 512, 512) {
      exec.clear(src, {0.25f, 0.5f, 0.75f, 1});
      at.set = 0;
    }

    static GpuContext& context() {
      static GpuContext ctx(ZorvaBench::device());
      return ctx;
    }
    struct SolidColors {
        SolidColors(Tempest::Device& dev, GpuContext& ctx) { createSolidColors(dev, ctx.attachmentFormats); }
        ~SolidColors() { destroySolidColors(); }
    };

    void sevenCopies() {
      for(int c = 0; c < 7; ++c)
        exec.copyTexture(copy, src.texture());
    }
    // Counts the device's submissions and waits of the compose alone.
    bool compose(bool incremental) {
      std::vector<ChannelSet> sets;
      for(size_t i = 0; i < mesh.textureSets.size(); ++i)
        sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      const auto    before = dev.counters();
      const int32_t r      = worker.composeLayers(mesh, maps, ItemStorage::null(), sets, nullptr, {}, at,
                                                  PaintWorker::ComposeDilation, incremental);
      const auto    after  = dev.counters();
      submissions += after.submissions - before.submissions;
      waits += after.fenceWaits - before.fenceWaits;
      ++composes;
      return r == PaintWorker::Done;
    }
    void report(benchmark::State& st) const {
      st.counters["passes_per_compose"]      = double(submissions) / double(composes);
      st.counters["fence_waits_per_compose"] = double(waits) / double(composes);
    }

    Tempest::Device&               dev;
    GpuContext&                    ctx;
    RenderTargetPool               pool;
    SolidColors                    solid;
    PaintWorker                    worker;
    GpuExec                        exec;
    ZorvaBench::DeliveredGraphItem node;
    Paint::PaintMesh               mesh;
    Paint::MeshMaps                maps;
    RenderTarget                   src, copy;
    Paint::EffectAddress           at;
    uint64_t                       submissions = 0, waits = 0, composes = 0;
};

void compose(benchmark::State& st, bool incremental) {
  Composer c(size_t(st.range(0)));
  {
    ZorvaBench::PairedTimer timer(st, "x_seven_copies");
    for(auto _ : st)
      timer.run([&] { c.sevenCopies(); },
                [&] {
                  if(!c.compose(incremental))
                    st.SkipWithError("the composition did not run");
                });
  }
  c.report(st);
}

void fullCompose(benchmark::State& st) { compose(st, false); }
void incrementalCompose(benchmark::State& st) { compose(st, true); }

void fullAgainstIncremental(benchmark::State& st) {
  Composer                c(size_t(st.range(0)));
  ZorvaBench::PairedTimer timer(st, "x_incremental");
  for(auto _ : st)
    timer.run([&] { c.compose(true); },
              [&] {
                if(!c.compose(false))
                  st.SkipWithError("the composition did not run");
              });
}

}

BENCHMARK(fullCompose)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(incrementalCompose)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(fullAgainstIncremental)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
