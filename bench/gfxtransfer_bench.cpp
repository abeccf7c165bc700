// Upload and read-back of a 2048x2048 RGBA16F texture against memcpy of the same bytes, and the
// round trip of an empty submission.

#include "bench/gfxbench.h"
#include "bench/programheap.h"

using namespace Tempest;

namespace {

constexpr uint32_t Side  = 2048;
constexpr size_t   Bytes = size_t(Side) * Side * 8;

void memcpyReference(benchmark::State& st) {
  std::vector<uint8_t> a(Bytes, 1), b(Bytes, 2);
  for(auto _ : st) {
    std::memcpy(b.data(), a.data(), Bytes);
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations() * Bytes));
}

// Creating the texture is part of every upload: the layer has no in-place texture update.
void uploadRgba16f(benchmark::State& st) {
  auto&                  dev = ZorvaBench::device();
  std::vector<uint8_t>   texels(Bytes, 0x3C);
  ZorvaBench::RatioTimer timer(st, Bytes);
  for(auto _ : st)
    timer.run([&] { benchmark::DoNotOptimize(dev.texture(TextureFormat::RGBA16F, Side, Side, texels.data())); });
  st.SetBytesProcessed(int64_t(st.iterations() * Bytes));
}

void readbackRgba16f(benchmark::State& st) {
  auto&                  dev = ZorvaBench::device();
  std::vector<uint8_t>   texels(Bytes, 0x3C);
  auto                   tex = dev.texture(TextureFormat::RGBA16F, Side, Side, texels.data());
  ZorvaBench::RatioTimer timer(st, Bytes);
  for(auto _ : st)
    timer.run([&] { benchmark::DoNotOptimize(dev.readTexels(tex)); });
  st.SetBytesProcessed(int64_t(st.iterations() * Bytes));
}

// As an image (half floats widened to floats), into the same image every time against a
// fresh image per read-back: what reusing the caller's memory saves.
void readbackIntoPixmap(benchmark::State& st) {
  auto&                   dev = ZorvaBench::device();
  std::vector<uint8_t>    texels(Bytes, 0x3C);
  auto                    tex = dev.texture(TextureFormat::RGBA16F, Side, Side, texels.data());
  Pixmap                  into;
  ZorvaBench::PairedTimer timer(st, "x_fresh_pixmap");
  for(auto _ : st)
    timer.run([&] { benchmark::DoNotOptimize(dev.readPixels(tex)); }, [&] { dev.readPixels(tex, into); });
  st.SetBytesProcessed(int64_t(st.iterations() * Bytes));
}

void emptySubmitRoundTrip(benchmark::State& st) {
  auto& dev   = ZorvaBench::device();
  auto  cmd   = dev.commandBuffer();
  auto  fence = dev.fence();
  for(auto _ : st) {
    { auto enc = cmd.startEncoding(dev); }
    dev.submit(cmd, fence);
    fence.wait();
  }
}

}

BENCHMARK(memcpyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(uploadRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readbackRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readbackIntoPixmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(emptySubmitRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
