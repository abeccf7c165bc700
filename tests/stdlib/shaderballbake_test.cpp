// The shader ball as the node-material preview uses it: loaded from the installed standard
// library by the asset loader and its ambient occlusion baked by the bake worker.

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "jobs/assetloader.h"
#include "jobs/bakeworker.h"
#include "paint/meshmaps.h"
#include "paint/paintmesh.h"
#include "platform/image/pixmap.h"
#include "tests/app/countingworkers.h"
#include "tests/app/tempdir.h"
#include "tests/eventually.h"
#include "tests/gpu/execfixture.h"
#include "tests/jobs/workerfixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

using Paint::MeshMaps;

namespace {
using ShaderBall = ZorvaTest::GpuExecTest;
}

TEST_F(ShaderBall, LoadsAndItsAmbientBakeIsShaded) {
  TempDir          dir;
  Settings         settings(dir / "settings.json");
  std::atomic<int> loaded{0}, baked{0};
  Workspace        ws(StdLibTest::Installed / "std.rpro", std::make_unique<CountingWorkers>());
  AssetLoader      loader(*ctx, [&] { ++loaded; });
  // Jobs parked for another worker wait for a delivery of any of the three producers.
  ScriptedWorker    compiler(BackgroundWorkers::Compiler);
  BakeWorker        baker(*ctx, [&] { ++baked; });
  const ProjectItem ball = ws.resolveReference("std:meshes/shaderball.dmat");
  ASSERT_NE(ball.storage(), nullptr);

  AssetLoader::post(ball.storage());
  ASSERT_TRUE(TestEnv::eventually([&] { return loaded.load() > 0; }));
  loader.deliverResults();
  ASSERT_EQ(ball.storage()->status(), ItemContent::PaintMeshLoaded);

  // The set is baked at the size it has; 64 x 64 keeps the trace short.
  ASSERT_EQ(ball.visit<Paint::PaintMesh>(
                [](Paint::PaintMesh& doc) {
                  doc.textureSets[0].format.width  = 64;
                  doc.textureSets[0].format.height = 64;
                },
                ProjectItem::Write),
            ProjectItem::Visited);
  auto job = BakeWorker::post(ball.storage(), 0, 0, MeshMaps::Ambient);
  ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); }));
  EXPECT_EQ(baker.deliverResults(), 1);

  const RenderTarget* map = nullptr;
  ball.visitPaintMesh([&](Paint::PaintMesh&, Paint::MeshMaps& maps) { map = maps.find(0, 0, MeshMaps::Ambient); });
  ASSERT_NE(map, nullptr) << "the bake did not finish";
  ASSERT_EQ(map->w(), 64u);
  ASSERT_EQ(map->format(), Tempest::TextureFormat::R16);

  const auto      bytes = dev().readTexels(map->texture());
  float           lo = 1, hi = 0;
  Tempest::Pixmap picture(64, 64, Tempest::Pixmap::Format::RGBA);
  auto*           px = static_cast<uint8_t*>(picture.data());
  for(size_t i = 0; i < 64 * 64; ++i) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + i * 2, 2);
    const float f = v / 65535.f;
    px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = uint8_t(f * 255.f + 0.5f);
    px[i * 4 + 3]                             = 255;
    // Texels between the islands stay cleared.
    if(v != 0) {
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
  }
  picture.save("stdlib_shaderball_ambient.png");
  EXPECT_GT(hi, 0.9f) << "the top of the ball sees the whole sky";
  EXPECT_LT(lo, 0.6f) << "under the ball and around the neck the sky is hidden";
}
