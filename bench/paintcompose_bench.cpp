// Composing the sample mesh's first texture set (512², two UV tiles) with 5 and 20 layers,
// alternating fills and painted materials: the time of a full and of an incremental compose
// against seven copies of the set's size (one per channel), and the paint worker's own passes
// (program runs, coverage draws, dilations) per compose.

#include "app/foundation/itemstorage.h"
#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "tests/paint/meshfixture.h"

#include <memory>
#include <vector>

namespace {

Paint::PaintMesh layeredMesh(size_t layers) {
  Paint::PaintMesh doc(MeshFixture::sample());
  for(auto& set : doc.textureSets) {
    set.format.width  = 512;
    set.format.height = 512;
    set.layers.clear();
  }
  auto& stack = doc.textureSets[0].layers;
  for(size_t i = 0; i < layers; ++i) {
    auto& layer = stack.emplace_back();
    if(i % 2 == 0) {
      auto fill      = std::make_unique<Paint::FillEffect>();
      fill->color[0] = Vec4{float(i) / float(layers), 0.5f, 0.25f, 1};
      layer.addEffect(std::move(fill));
    } else {
      layer.addEffect(std::make_unique<Paint::PaintMaterialEffect>(2));
    }
  }
  return doc;
}

void compose(benchmark::State& st, bool incremental) {
  Tempest::Device&  dev = ZorvaBench::device();
  static GpuContext ctx(dev);
  RenderTargetPool  pool;
  createSolidColors(dev, ctx.attachmentFormats);
  {
    // The worker's thread stays idle: the benchmark runs the composition on its own thread.
    PaintWorker      worker(ctx, {}, {});
    Paint::PaintMesh mesh = layeredMesh(size_t(st.range(0)));
    Paint::MeshMaps  maps;
    GpuExec          exec(ctx);
    RenderTarget     src(dev, Tempest::TextureFormat::RGBA8, 512, 512);
    RenderTarget     copy(dev, Tempest::TextureFormat::RGBA8, 512, 512);
    exec.clear(src, {0.25f, 0.5f, 0.75f, 1});

    Paint::EffectAddress at;
    at.set                  = 0;
    uint64_t       composes = 0;
    const uint64_t from     = worker.composePasses();
    {
      ZorvaBench::PairedTimer timer(st, "x_seven_copies");
      for(auto _ : st) {
        std::vector<ChannelSet> sets;
        for(size_t i = 0; i < mesh.textureSets.size(); ++i)
          sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
        timer.run(
            [&] {
              for(int c = 0; c < 7; ++c)
                exec.copyTexture(copy, src.texture());
            },
            [&] {
              const int32_t r = worker.composeLayers(mesh, maps, ItemStorage::null(), sets, nullptr, {}, at,
                                                     PaintWorker::ComposeDilation, incremental);
              if(r != PaintWorker::Done)
                st.SkipWithError("the composition did not run");
            });
        ++composes;
      }
    }
    st.counters["passes_per_compose"] = double(worker.composePasses() - from) / double(composes);
  }
  destroySolidColors();
}

void fullCompose(benchmark::State& st) { compose(st, false); }
void incrementalCompose(benchmark::State& st) { compose(st, true); }

}

BENCHMARK(fullCompose)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(incrementalCompose)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
