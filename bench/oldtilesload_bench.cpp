// Loading an old paint mesh whose tiles come from its UVs: N triangles in N tiles of one
// material, spread over C chunks, under N painted effects that store tile 0 only. The file
// grows linearly with N, so a load linear in the file keeps the same ratio to a memcpy of the
// file's bytes (`x_memcpy`) at every N, and `ms` grows as `KB` does. Run at
// C = 1 (one chunk holds every tile) and C = N (one triangle per chunk), up to the 1,100 tiles
// (11 x 100) a material can have.

#include "bench/gfxbench.h"
#include "gpu/rendertarget.h"
#include "paint/paintmesh.h"
#include "platform/core/iodevice.h"
#include "tests/paint/meshfixture.h"

#include <stdexcept>

namespace {

void oldTilesLoad(benchmark::State& st) {
  const auto                 tiles  = uint32_t(st.range(0));
  const auto                 chunks = st.range(1) == 0 ? 1u : tiles;
  const std::vector<uint8_t> bytes  = MeshFixture::oldFileOfManyTiles(tiles, chunks);
  const Paint::TargetUpload  upload = [](const Tempest::Pixmap&, bool) -> RenderTarget {
    throw std::logic_error("the file stores no pixels");
  };
  auto&                  dev = ZorvaBench::device();
  ZorvaBench::RatioTimer timer(st, bytes.size());
  for(auto _ : st) {
    Paint::PaintMesh doc;
    timer.run([&] {
      Tempest::MemReader mem(bytes);
      doc.load(mem, dev, upload);
    });
    if(doc.mesh.materials.at(0).tiles.size() != tiles)
      throw std::logic_error("the tiles were not derived from the UVs");
  }
  st.counters["KB"] = double(bytes.size()) / 1024;
}

}

BENCHMARK(oldTilesLoad)
    ->ArgNames({"tiles", "one_chunk_each"})
    ->ArgsProduct({{100, 330, 1100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
