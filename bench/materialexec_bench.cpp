// A 50-instruction maths chain run by the material executor at 256² and 1024²: the time per
// instruction against one texture copy of the same size (one pass of the same bytes), and the
// most render targets the run needed at once.

#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "compiler/materialexec.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "tests/compiler/program.h"

using Designer::Opcode;
using Value = Designer::MaterialBytecode::Value;

namespace {

constexpr size_t ChainLength = 50;

// uv, then 50 operations on the running value: adds of a second texture (in place, since the
// running value dies at each), and products, differences, comparisons and mixes with constants.
Designer::MaterialBytecode chain() {
  ZorvaTest::Program p;
  const Value        uv    = p.op(Opcode::TexCoord, {});
  const Value        half  = p.constant({0.5f, 0.5f, 0.5f, 0.5f});
  const Value        third = p.constant({0.3f, 0.3f, 0.3f, 0.3f});
  Value              v     = p.op(Opcode::TexCoord, {});
  for(size_t i = 0; i < ChainLength; ++i) {
    switch(i % 5) {
    case 0:
      v = p.op(Opcode::Add, {v, uv});
      break;
    case 1:
      v = p.op(Opcode::Mul, {v, half});
      break;
    case 2:
      v = p.op(Opcode::Sub, {v, third});
      break;
    case 3:
      v = p.op(Opcode::Less, {third, v});
      break;
    default:
      v = p.op(Opcode::Mix, {v, uv, half});
      break;
    }
  }
  p.store(v);
  return p.bc;
}

void mathChain(benchmark::State& st) {
  Tempest::Device&  dev = ZorvaBench::device();
  static GpuContext ctx(dev);
  RenderTargetPool  pool;
  MaterialExec      exec(ctx);
  const uint32_t    side = uint32_t(st.range(0));
  const auto        bc   = chain();
  ChannelSet        out(1, PixelFormat{int32_t(side), int32_t(side), 8, 4, false});
  RenderTarget      src(dev, Tempest::TextureFormat::RGBA8, side, side);
  RenderTarget      copy(dev, Tempest::TextureFormat::RGBA8, side, side);
  exec.clear(src, {0.25f, 0.5f, 0.75f, 1});

  size_t peak = 0;
  {
    ZorvaBench::PairedTimer timer(st, "x_copy_per_instruction");
    for(auto _ : st) {
      timer.run([&] { exec.copyTexture(copy, src.texture()); },
                [&] {
                  if(exec.exec(bc, out, {}, nullptr, 0) != MaterialExec::Done)
                    st.SkipWithError("the chain did not run");
                });
      out.clear();
      out = ChannelSet(1, PixelFormat{int32_t(side), int32_t(side), 8, 4, false});
      // Every target of the run is back in the pool: the pool holds as many as were alive at once.
      peak = std::max(peak, RenderTargetPool::entryCount());
    }
  }
  // The timer's ratio is for the whole chain; one instruction is a fiftieth of it.
  st.counters["x_copy_per_instruction"] = st.counters["x_copy_per_instruction"] / double(ChainLength + 2);
  st.counters["pool_peak"]              = double(peak);
}

}

BENCHMARK(mathChain)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
