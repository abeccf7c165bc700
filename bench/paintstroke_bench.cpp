// The costs of painting, each as a multiple of one copyTexture of the same target in the same
// run: a 600-dab stroke at 1024² and 2048² (symmetry off and on all axes), a seven-channel layer
// merge at 1024²; and undoing the last stroke, or the last ten, of a painted mask after 25, 50
// and 100 strokes against redoing them.

#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "gpu/gpucontext.h"
#include "gpu/gpuexec.h"
#include "gpu/rendertargetpool.h"
#include "paint/brushexec.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "paint/strokecommands.h"
#include "ui/window/undostack.h"

#include <chrono>
#include <memory>

using namespace Tempest;

namespace {

struct Fixture {
    Device&          dev = ZorvaBench::device();
    RenderTargetPool pool;
    GpuContext       ctx{dev};
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

template <class F>
double bestSeconds(int runs, F&& f) {
  double best = 1e9;
  for(int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// One copyTexture into a target of that size.
double copySeconds(GpuExec& exec, uint32_t side) {
  auto& f      = fixture();
  auto  target = f.dev.attachment(TextureFormat::RGBA8, side, side);
  auto  src    = f.dev.attachment(TextureFormat::RGBA8, side, side);
  return bestSeconds(5, [&] { exec.copyTexture(target, src); });
}

// Times the loop body and reports it as a multiple of `reference`.
template <class F>
void ratio(benchmark::State& st, double reference, F&& body) {
  double total = 0;
  for(auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  if(st.iterations() > 0)
    st.counters["x_copyTexture"] = total / double(st.iterations()) / reference;
}

Paint::Stroke sixHundredDabs(bool symmetry) {
  Paint::Stroke s;
  s.uvSpace  = 1;
  s.unit     = 1.f / 1024.f;
  s.spacing  = 1;
  s.size     = 16;
  s.hardness = 0.5f;
  s.points   = {{0.1f, 0.5f, 0}, {0.1f + 600.5f / 1024.f, 0.5f, 0}};
  if(symmetry)
    s.symmetry.axes = Symmetry::X | Symmetry::Y | Symmetry::Z;
  return s;
}

void stroke(benchmark::State& st) {
  auto&          f    = fixture();
  const uint32_t side = uint32_t(st.range(0));
  BrushExec      exec(f.ctx);
  const double   reference = copySeconds(exec, side);
  auto           target    = f.dev.attachment(TextureFormat::R8, side, side);
  const Mesh     mesh;
  const auto     s = sixHundredDabs(st.range(1) != 0);
  ratio(st, reference, [&] { exec.exec(target, mesh, s, 0, {}, 0); });
}

void sevenChannelMerge(benchmark::State& st) {
  auto&                    f    = fixture();
  constexpr uint32_t       side = 1024;
  GpuExec                  exec(f.ctx);
  const double             reference = copySeconds(exec, side);
  std::vector<Attachment>  outs;
  GpuExec::ChannelOutputs  o       = {};
  GpuExec::ChannelTextures sources = {}, dests = {};
  GpuExec::ChannelBlends   blends = {};
  std::vector<Attachment>  layers, below;
  for(size_t i = 0; i < 7; ++i) {
    outs.push_back(f.dev.attachment(TextureFormat::RGBA8, side, side));
    layers.push_back(f.dev.attachment(TextureFormat::RGBA8, side, side));
    below.push_back(f.dev.attachment(TextureFormat::RGBA8, side, side));
  }
  for(size_t i = 0; i < 7; ++i) {
    o[i]       = &outs[i];
    sources[i] = layers[i];
    dests[i]   = below[i];
    blends[i]  = {LayerBlend(i % 10), 0.8f};
  }
  ratio(st, reference, [&] { exec.mergePaint(o, sources, dests, blends, {}); });
}

// A document of one 1024² texture set whose only layer holds a painted mask, and `count`
// strokes painted into it through the undo stack, as the editor paints them.
struct MaskHistory {
    std::unique_ptr<Paint::PaintMesh>   doc = std::make_unique<Paint::PaintMesh>();
    Signal<void()>                      sync;
    Action::UndoStack<Paint::PaintMesh> stack;

    explicit MaskHistory(int count) {
      auto& set     = doc->textureSets.emplace_back();
      set.format    = PixelFormat{1024, 1024, 8, 0, false};
      set.tileSizes = {{0, 0}};
      set.layers.emplace_back().addMask(std::make_unique<Paint::PaintMaskEffect>(1, 0));
      for(int i = 0; i < count; ++i) {
        Paint::Stroke s = sixHundredDabs(false);
        s.seed          = uint32_t(i);
        s.points        = {{0.1f + 0.008f * float(i), 0.2f, 0}, {0.2f + 0.007f * float(i), 0.8f, 0}};
        stack.push(*doc,
                   std::make_unique<Paint::CmdChangeMask>(fixture().ctx, sync, s, Paint::EffectAddress{0, 0, 0, 1}),
                   true);
      }
    }

    void undo(int steps) {
      for(int i = 0; i < steps; ++i)
        stack.undo(*doc);
    }
    void redo(int steps) {
      for(int i = 0; i < steps; ++i)
        stack.redo(*doc);
    }
};

// Undoing the last `steps` strokes after st.range(0) strokes, against redoing them (each
// iteration redoes, then undoes). Before saved states this replayed the whole list per undo.
void undoStrokes(benchmark::State& st, int steps) {
  MaskHistory             history(int(st.range(0)));
  ZorvaBench::PairedTimer timer(st, "x_redo");
  history.undo(steps);
  for(auto _ : st)
    timer.run([&] { history.redo(steps); }, [&] { history.undo(steps); });
}

void undoLastStroke(benchmark::State& st) { undoStrokes(st, 1); }
void undoTenStrokes(benchmark::State& st) { undoStrokes(st, 10); }

}

BENCHMARK(stroke)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(sevenChannelMerge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(undoLastStroke)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(undoTenStrokes)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
