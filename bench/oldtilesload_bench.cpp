// Loading an old paint mesh whose tiles come from its UVs: N triangles in N tiles of one
// material, spread over C chunks, under N painted effects that store tile 0 only. The file
// grows linearly with N, so a load linear in the file keeps the same ratio to a memcpy of the
// file's bytes (`x_memcpy`) at every N, and `ms` grows as `KB` does. Each iteration also loads
// the file of N = 100 in the same chunk layout: `x_n100` is the time against that load (both
// in processor time of the loading thread, so that the scheduler of a busy machine, which
// stretches the long load more than the short one, does not count),
// `kb_x_n100` the file size against its file, and `growth` the one over the other (1 when the
// load is linear in the file). Run at C = 1 (one chunk holds every tile) and C = N (one
// triangle per chunk), up to the 1,100 tiles (11 x 100) a material can have. `chunkBufferUpload`
// times the chunks' draw buffers alone against a buffer pair per chunk.

#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "gpu/rendertarget.h"
#include "paint/paintmesh.h"
#include "platform/core/iodevice.h"
#include "tests/paint/meshfixture.h"

#include <stdexcept>

namespace {

constexpr uint32_t SmallestTiles = 100;

void load(const std::vector<uint8_t>& bytes, Paint::PaintMesh& doc) {
  const Paint::TargetUpload upload = [](const Tempest::Pixmap&, bool) -> RenderTarget {
    throw std::logic_error("the file stores no pixels");
  };
  Tempest::MemReader mem(bytes);
  doc.load(mem, ZorvaBench::device(), upload);
}

void oldTilesLoad(benchmark::State& st) {
  const auto                 tiles    = uint32_t(st.range(0));
  const bool                 eachOwn  = st.range(1) != 0;
  const std::vector<uint8_t> bytes    = MeshFixture::oldFileOfManyTiles(tiles, eachOwn ? tiles : 1);
  const std::vector<uint8_t> smallest = MeshFixture::oldFileOfManyTiles(SmallestTiles, eachOwn ? SmallestTiles : 1);
  {
    ZorvaBench::RatioTimer  timer(st, bytes.size());
    ZorvaBench::PairedTimer bySmallest(st, "x_n100", ZorvaBench::PairedTimer::Clock::ThreadCpu);
    for(auto _ : st) {
      Paint::PaintMesh doc;
      timer.run([&] { load(bytes, doc); });
      if(doc.mesh.materials.at(0).tiles.size() != tiles)
        throw std::logic_error("the tiles were not derived from the UVs");
      Paint::PaintMesh small, again;
      bySmallest.run([&] { load(smallest, small); }, [&] { load(bytes, again); });
    }
  }
  // The timers have written their figures as they closed (the memcpy timer last: `ms` and
  // `ref_ms` are its own).
  const double sizeRatio   = double(bytes.size()) / double(smallest.size());
  st.counters["KB"]        = double(bytes.size()) / 1024;
  st.counters["kb_x_n100"] = sizeRatio;
  st.counters["growth"]    = st.counters["x_n100"] / sizeRatio;
}

// The chunks' draw buffers alone, made by Mesh::uploadBuffers (one shared allocation) against
// a buffer pair of its own per chunk made in the same iteration (`x_separate`), in processor
// time of the calling thread.
void chunkBufferUpload(benchmark::State& st) {
  const auto       tiles   = uint32_t(st.range(0));
  const bool       eachOwn = st.range(1) != 0;
  Paint::PaintMesh doc;
  load(MeshFixture::oldFileOfManyTiles(tiles, eachOwn ? tiles : 1), doc);
  Mesh& mesh = doc.mesh;
  auto& dev  = ZorvaBench::device();
  struct Pair {
      Tempest::VertexBuffer<MeshVertex> vbo;
      Tempest::IndexBuffer<uint32_t>    ibo;
  };
  ZorvaBench::PairedTimer timer(st, "x_separate", ZorvaBench::PairedTimer::Clock::ThreadCpu);
  for(auto _ : st) {
    std::vector<Pair> separate(mesh.chunks.size());
    timer.run(
        [&] {
          for(size_t c = 0; c < mesh.chunks.size(); ++c) {
            separate[c].vbo = dev.vbo(mesh.chunks[c].vertices);
            separate[c].ibo = dev.ibo(mesh.chunks[c].drawIndices);
          }
        },
        [&] { mesh.uploadBuffers(dev); });
  }
  st.counters["chunks"] = double(mesh.chunks.size());
}

}

BENCHMARK(chunkBufferUpload)
    ->ArgNames({"tiles", "one_chunk_each"})
    ->ArgsProduct({{1100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(oldTilesLoad)
    ->ArgNames({"tiles", "one_chunk_each"})
    ->ArgsProduct({{100, 330, 1100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
