// The executor's iterative instructions on 512 x 512 masks: the distance field (to convergence)
// and the island search, over scattered random islands and over one serpentine island. Each
// reports its batches and read-backs and its time against one full-screen pass of the same size.

#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "compiler/materialexec.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "tests/compiler/program.h"

#include <random>

using Designer::Opcode;

namespace {

constexpr uint32_t Side = 512;

// 300 rectangles of 2 to 12 pixels at random places.
std::vector<uint8_t> randomIslands() {
  std::vector<uint8_t> px(Side * Side * 4, 0);
  std::mt19937         rng(7);
  for(int i = 0; i < 300; ++i) {
    const uint32_t x0 = rng() % Side, y0 = rng() % Side, w = 2 + rng() % 11, h = 2 + rng() % 11;
    for(uint32_t y = y0; y < std::min(Side, y0 + h); ++y)
      for(uint32_t x = x0; x < std::min(Side, x0 + w); ++x)
        px[(y * Side + x) * 4] = 255;
  }
  return px;
}

// Sixteen rows two pixels high, 32 apart, joined alternately at the right and the left end:
// one island whose path runs back and forth across the whole mask, some 8000 pixels long.
std::vector<uint8_t> serpentine() {
  constexpr uint32_t   Pitch = 32;
  std::vector<uint8_t> px(Side * Side * 4, 0);
  for(uint32_t row = 0; row < Side; row += Pitch) {
    for(uint32_t y = row; y < row + 2; ++y)
      for(uint32_t x = 4; x < Side - 4; ++x)
        px[(y * Side + x) * 4] = 255;
    if(row + Pitch >= Side)
      break;
    const uint32_t joinX = (row / Pitch) % 2 == 0 ? Side - 6 : 4;
    for(uint32_t y = row + 2; y < row + Pitch; ++y)
      for(uint32_t x = joinX; x < joinX + 2; ++x)
        px[(y * Side + x) * 4] = 255;
  }
  return px;
}

void iterative(benchmark::State& st, Opcode op, std::vector<uint8_t> (*maskOf)()) {
  Tempest::Device&  dev = ZorvaBench::device();
  static GpuContext ctx(dev);
  RenderTargetPool  pool;
  MaterialExec      exec(ctx);
  const auto        bytes = maskOf();
  const auto        mask  = dev.texture(Tempest::TextureFormat::RGBA8, Side, Side, bytes.data());
  RenderTarget      copy(dev, Tempest::TextureFormat::RGBA16, Side, Side);

  ZorvaTest::Program p;
  const auto         source = ZorvaTest::Program::reg(2);
  p.next                    = 4;
  p.op(op, {source, ZorvaTest::Program::reg(3)});
  const auto& ins = p.bc.code.back();

  MaterialExec::RunTarget  run;
  MaterialExec::RunContext rc;
  rc.target    = &run;
  rc.runFormat = PixelFormat{int32_t(Side), int32_t(Side), 8, 4, false};

  uint64_t passes = 0, runs = 0;
  {
    ZorvaBench::PairedTimer timer(st, "x_fullscreen_pass");
    for(auto _ : st) {
      exec.startRegisters(p.bc);
      exec.value(source).setTexture(&mask);
      exec.value(ZorvaTest::Program::reg(3)).setConstant({1, 0, 0, 0});
      const uint64_t before = exec.submissions();
      timer.run([&] { exec.copyTexture(copy, mask); }, [&] { exec.execInstruction(rc, ins, nullptr); });
      // Less the reference copy and the finishing pass (distance field or winner copy).
      passes += exec.submissions() - before - 2;
      ++runs;
    }
  }
  st.counters["batches"]    = double(passes) / double(runs);
  st.counters["read_backs"] = double(passes) / double(runs); // one 4-byte flag a batch
}

void distanceRandom(benchmark::State& st) { iterative(st, Opcode::Distance, randomIslands); }
void distanceSerpentine(benchmark::State& st) { iterative(st, Opcode::Distance, serpentine); }
void fillRandom(benchmark::State& st) { iterative(st, Opcode::Fill, randomIslands); }
void fillSerpentine(benchmark::State& st) { iterative(st, Opcode::Fill, serpentine); }

}

BENCHMARK(distanceRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(distanceSerpentine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(fillRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(fillSerpentine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
