// Composing the sample mesh's first texture set (512², two UV tiles) with 5, 20 and 100 layers,
// taking turns of fill, node material (a Perlin noise graph) and painted material: the time of a
// full and of an incremental compose against seven copies of the set's size (one per channel),
// full against incremental, and per compose the GPU passes, the queue submissions and the host's
// waits on their fences. A stroke on the top layer (the composite below it kept) against a full
// compose (`x_full`) and against composing that one layer alone, dilation included
// (`x_one_layer`, with `passes_x_one_layer`). A move on the bottom layer against one on the top
// layer (`x_top`), each after two first moves on both, and moves on two of 20 layers in turn
// against as many on one of them (`x_one`).

#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectstorage.h"
#include "bench/deliveredgraphitem.h"
#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"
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

// The benchmark's thread stands as the UI thread, on which the graph item is delivered; no
// project is open.
struct BenchRegistry : ItemRegistry {
    std::shared_ptr<const std::vector<ProjectRef>> projectsSnapshot() const override {
      return std::make_shared<const std::vector<ProjectRef>>();
    }
    const ProjectRef*            findProject(const ProjectStorage*) const override { return nullptr; }
    ProjectItem                  resolveReference(std::string_view) const override { return ProjectItem(); }
    BackgroundWorkers*           workers() const override { return nullptr; }
    std::shared_ptr<ItemStorage> itemStorage(const std::weak_ptr<ProjectStorage>& project,
                                             const std::filesystem::path&         path) override {
      return std::make_shared<ItemStorage>(project, path);
    }
};

// The worker's thread stays idle: the benchmark composes on its own thread.
struct Composer {
    explicit Composer(size_t layers)
      : dev(ZorvaBench::device()), ctx(context()), solid(dev, ctx), worker(ctx, {}, {}), exec(ctx),
        node("noise.nmat", noiseMaterial()), mesh(layeredMesh(layers, node.item)), single(layeredMesh(1, node.item)),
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
      return composeAt(mesh, maps, at, incremental);
    }
    // The stroke's compose: the top layer named, the composite below it kept.
    bool strokeOnTop() { return strokeOn(0); }
    // The same on the top-level layer `layer` (0 the top), with what lies below and above it kept.
    bool strokeOn(uint64_t layer) { return composeAt(mesh, maps, Paint::EffectAddress{0, layer, 0, 0}, true); }
    // The top layer alone, composed and dilated.
    bool oneLayer() {
      const auto before = stats;
      const bool ok     = composeAt(single, singleMaps, at, false);
      oneLayerPasses += stats.passes - before.passes;
      stats = before;
      ++oneLayerComposes;
      return ok;
    }
    bool composeAt(Paint::PaintMesh& doc, Paint::MeshMaps& docMaps, const Paint::EffectAddress& where,
                   bool incremental) {
      std::vector<ChannelSet> sets;
      for(size_t i = 0; i < doc.textureSets.size(); ++i)
        sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      const auto     before = dev.counters();
      const uint64_t passes = worker.recordedPasses();
      const int32_t  r      = worker.composeLayers(doc, docMaps, ItemStorage::null(), sets, nullptr, {}, where,
                                                   PaintWorker::ComposeDilation, incremental);
      const auto     after  = dev.counters();
      stats.passes += worker.recordedPasses() - passes;
      stats.submissions += after.submissions - before.submissions;
      stats.waits += after.fenceWaits - before.fenceWaits;
      ++stats.composes;
      return r == PaintWorker::Done;
    }
    void report(benchmark::State& st) const {
      const double n                         = double(stats.composes);
      st.counters["passes_per_compose"]      = double(stats.passes) / n;
      st.counters["submissions_per_compose"] = double(stats.submissions) / n;
      st.counters["fence_waits_per_compose"] = double(stats.waits) / n;
      st.counters["kept_mib"]                = double(worker.composites().bytes()) / double(1 << 20);
      if(oneLayerComposes > 0)
        st.counters["passes_x_one_layer"] =
            double(stats.passes) / n / (double(oneLayerPasses) / double(oneLayerComposes));
    }

    BenchRegistry                  registry;
    Tempest::Device&               dev;
    GpuContext&                    ctx;
    RenderTargetPool               pool;
    SolidColors                    solid;
    PaintWorker                    worker;
    GpuExec                        exec;
    ZorvaBench::DeliveredGraphItem node;
    Paint::PaintMesh               mesh;
    Paint::MeshMaps                maps;
    Paint::PaintMesh               single;
    Paint::MeshMaps                singleMaps;
    RenderTarget                   src, copy;
    Paint::EffectAddress           at;
    struct Stats {
        uint64_t passes = 0, submissions = 0, waits = 0, composes = 0;
    } stats;
    uint64_t oneLayerPasses = 0, oneLayerComposes = 0;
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

// The first stroke compose keeps the composite below the top layer; the measured ones start there.
void strokeAgainstFull(benchmark::State& st) {
  Composer c(size_t(st.range(0)));
  c.strokeOnTop();
  c.stats = {};
  {
    ZorvaBench::PairedTimer timer(st, "x_full");
    for(auto _ : st)
      timer.run(
          [&] {
            const auto kept = c.stats;
            c.compose(false);
            c.stats = kept;
          },
          [&] {
            if(!c.strokeOnTop())
              st.SkipWithError("the composition did not run");
          });
  }
  c.report(st);
}

void strokeAgainstOneLayer(benchmark::State& st) {
  Composer c(size_t(st.range(0)));
  c.strokeOnTop();
  c.stats = {};
  {
    ZorvaBench::PairedTimer timer(st, "x_one_layer");
    for(auto _ : st)
      timer.run([&] { c.oneLayer(); },
                [&] {
                  if(!c.strokeOnTop())
                    st.SkipWithError("the composition did not run");
                });
  }
  c.report(st);
}

void bottomAgainstTop(benchmark::State& st) {
  Composer       c(size_t(st.range(0)));
  const uint64_t bottom = uint64_t(st.range(0)) - 1;
  // The first move on a layer marks the layers above it, the second keeps their result.
  for(int i = 0; i < 2; ++i) {
    c.strokeOn(0);
    c.strokeOn(bottom);
  }
  c.stats = {};
  {
    ZorvaBench::PairedTimer timer(st, "x_top");
    for(auto _ : st)
      timer.run(
          [&] {
            const auto kept = c.stats;
            c.strokeOn(0);
            c.stats = kept;
          },
          [&] {
            if(!c.strokeOn(bottom))
              st.SkipWithError("the composition did not run");
          });
  }
  c.report(st);
}

// A pair of moves on layers 5 and 14 in turn against a pair on layer 5.
void twoLayersInTurn(benchmark::State& st) {
  Composer       c(size_t(st.range(0)));
  const uint64_t a = uint64_t(st.range(0)) / 4, b = uint64_t(st.range(0)) * 3 / 4 - 1;
  for(int i = 0; i < 2; ++i) {
    c.strokeOn(a);
    c.strokeOn(b);
  }
  c.stats = {};
  {
    ZorvaBench::PairedTimer timer(st, "x_one");
    for(auto _ : st)
      timer.run(
          [&] {
            const auto kept = c.stats;
            c.strokeOn(a);
            c.strokeOn(a);
            c.stats = kept;
          },
          [&] {
            if(!c.strokeOn(a) || !c.strokeOn(b))
              st.SkipWithError("the composition did not run");
          });
  }
  c.report(st);
}

}

BENCHMARK(fullCompose)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(incrementalCompose)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(fullAgainstIncremental)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(strokeAgainstFull)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(bottomAgainstTop)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(twoLayersInTurn)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(strokeAgainstOneLayer)
    ->Arg(5)
    ->Arg(20)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
