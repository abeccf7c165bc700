// Exporting one texture set of seven channels (16-bit RGBA, a different gradient in each) to
// 16-bit PNG files (1024², 2048² and 4096²) and to a Unity package, each against libpng encoding
// the same pixels alone (seven 16-bit RGB images, in memory), and the parts of an export at 2048²
// against the same reference: the composition of a set dilated as exports dilate, the conversion
// of the seven channels to three components on the GPU, their read-back, their encoding into
// plain files, and into files written as the exporter writes them (a temporary flushed to the
// disk, then renamed over the old one).

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/safefile.h"
#include "bench/exportscene.h"
#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "jobs/exportjob.h"
#include "jobs/exportprovider.h"
#include "jobs/exportunity.h"
#include "jobs/solidcolors.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"
#include "tests/paint/meshfixture.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Scene = ZorvaBench::ExportScene;
using ZorvaBench::TileWriter;

uint32_t sideOf(const benchmark::State& st) { return uint32_t(st.range(0)); }

void exportPng(benchmark::State& st) {
  Scene                      scene(sideOf(st));
  TileWriter<ExportProvider> exporter(scene.settings, ProjectItem());
  ZorvaBench::PairedTimer    timer(st, "x_libpng");
  for(auto _ : st)
    timer.run([&] { scene.encodeReference(); }, [&] { exporter.exportTile({}, ChannelSet(), 0, scene.tile, 0); });
}

void exportPackage(benchmark::State& st) {
  Scene                 scene(sideOf(st));
  Proj::ProjectSettings settings = scene.settings;
  settings.exportPreset          = Proj::ProjectSettings::UnityPackage;
  TileWriter<ExportUnity> exporter(settings, ProjectItem(), [e = std::mt19937_64(7)]() mutable { return e(); });
  ZorvaBench::PairedTimer timer(st, "x_libpng");
  for(auto _ : st)
    timer.run([&] { scene.encodeReference(); }, [&] { exporter.exportTile({}, ChannelSet(), 0, scene.tile, 0); });
}

void readBack(benchmark::State& st) {
  Scene                        scene(sideOf(st));
  ZorvaBench::PairedTimer      timer(st, "x_libpng");
  std::vector<Tempest::Pixmap> into(ChannelTargets::Count);
  for(auto _ : st)
    timer.run([&] { scene.encodeReference(); },
              [&] {
                for(size_t k = 0; k < ChannelTargets::Count; ++k)
                  scene.res.device.readPixels(scene.tile[k].texture(), into[k]);
              });
}

void convert(benchmark::State& st) {
  Scene                   scene(sideOf(st));
  ZorvaBench::PairedTimer timer(st, "x_libpng");
  const PixelFormat       rgb{int32_t(sideOf(st)), int32_t(sideOf(st)), 16, 3, false};
  for(auto _ : st)
    timer.run([&] { scene.encodeReference(); },
              [&] {
                for(size_t k = 0; k < ChannelTargets::Count; ++k) {
                  RenderTarget out(scene.res.device, scene.res.attachmentFormats, rgb);
                  scene.gpu.setAlpha(out, scene.tile[k].texture());
                }
              });
}

// The encoding into files: plain files (second argument 0), or as the exporter writes them (1), to
// a temporary flushed to the disk, then renamed over the old file.
void encode(benchmark::State& st) {
  Scene                   scene(sideOf(st));
  const bool              whole = st.range(1) != 0;
  ZorvaBench::PairedTimer timer(st, "x_libpng");
  for(auto _ : st)
    timer.run([&] { scene.encodeReference(); },
              [&] {
                for(size_t k = 0; k < scene.pixels.size(); ++k) {
                  const fs::path         path  = scene.outDir / ("c" + std::to_string(k) + ".png");
                  const Tempest::Pixmap& image = scene.pixels[k];
                  if(whole)
                    writeFileWhole(path, [&](Tempest::ODevice& out) { image.save(out, "png"); });
                  else
                    image.save(path.string(), "png");
                }
              });
}

// The composition an export runs: one set of two UV tiles, a fill under a painted
// material, dilated by the export's 64 pixels.
void compose(benchmark::State& st) {
  const uint32_t   side = sideOf(st);
  Scene            scene(side);
  RenderTargetPool pool;
  createSolidColors(scene.res.device, scene.res.attachmentFormats);
  {
    PaintWorker      worker(scene.res, {}, {});
    Paint::PaintMesh mesh(MeshFixture::sample());
    for(auto& set : mesh.textureSets) {
      set.format.width  = int32_t(side);
      set.format.height = int32_t(side);
    }
    auto fill = std::make_unique<Paint::FillEffect>();
    for(size_t k = 0; k < Paint::FillEffect::ChannelCount; ++k)
      fill->color[k] = Vec4{0.1f * float(k), 0.5f, 0.25f, 1};
    mesh.textureSets[0].layers.emplace_back().addEffect(std::make_unique<Paint::PaintMaterialEffect>(2));
    mesh.textureSets[0].layers.emplace_back().addEffect(std::move(fill));
    Paint::MeshMaps         maps;
    ZorvaBench::PairedTimer timer(st, "x_libpng");
    for(auto _ : st) {
      std::vector<ChannelSet> sets;
      sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      timer.run([&] { scene.encodeReference(); },
                [&] {
                  if(worker.composeLayers(mesh, maps, ItemStorage::null(), sets, nullptr, {}, Paint::EffectAddress{},
                                          PaintWorker::ExportJob::ExportDilation, false) != PaintWorker::Done)
                    st.SkipWithError("the composition did not run");
                });
    }
  }
  destroySolidColors();
}

}

BENCHMARK(exportPng)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(exportPackage)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(compose)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(convert)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(readBack)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(encode)->Args({2048, 0})->Args({2048, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
