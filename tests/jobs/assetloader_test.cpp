/*
 * Follows files through AssetLoader from request to finished item. A test posts an ItemStorage,
 * the loader reads its file in the background and announces a result, and deliverResults(), called
 * by the test, puts content and status into the item. Nothing in an item changes before that
 * delivery, and the helpers build on this to tell loaded requests from discarded ones. The cases
 * cover the kinds of file, reloading, missing and broken files, and content that needs the device
 * for loading or saving.
 */
#include "jobs/assetloader.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "gpu/environment.h"
#include "gpu/gpuexec.h"
#include "gpu/pixelformat.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/log.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"
#include "tests/app/countingworkers.h"
#include "tests/app/tempdir.h"
#include "tests/gpu/hdrfile.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"

#include "tests/eventually.h"
#include "workerfixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A loader on the test device, beside a workspace whose own workers only count.
class Loading : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      settings = std::make_unique<Settings>(dir / "settings.json");
      ws       = std::make_unique<Workspace>(dir.project("std"), std::make_unique<CountingWorkers>());
      ctx      = std::make_unique<GpuContext>(dev());
      // The announcement can come while the test thread is waiting, so it only bumps an atomic
      // counter. The loader refers to ctx and is therefore made after it.
      loader   = std::make_unique<AssetLoader>(*ctx, [this] { ++announced; });
      loader->changed.connect([this] { ++changes; });
    }
    void TearDown() override {
      // The loader goes first, while the GPU context it works with still exists.
      loader.reset();
      ctx.reset();
      ws.reset();
      GpuTest::TearDown();
    }

    // The project pointer is empty, so the item stands alone and belongs to no project.
    std::shared_ptr<ItemStorage> item(const fs::path& path) {
      return std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, path);
    }
    // Writes a 2 x 2 opaque image of one colour; the red value is what tests look for in the first
    // byte read back.
    fs::path writePng(const std::string& name, uint8_t red) {
      Tempest::Pixmap pm(2, 2, Tempest::Pixmap::Format::RGBA);
      auto*           px = static_cast<uint8_t*>(pm.data());
      for(int i = 0; i < 4; ++i) {
        px[i * 4 + 0] = red;
        px[i * 4 + 1] = 0;
        px[i * 4 + 2] = 0;
        px[i * 4 + 3] = 255;
      }
      const fs::path p = dir / name;
      pm.save(p.string());
      return p;
    }
    // Loads the item and delivers; the number delivered (0 when nothing came within the wait).
    int64_t load(const std::shared_ptr<ItemStorage>& it) {
      // Read before the post, since a quick result could otherwise be announced before the counter
      // is sampled and the wait would miss it.
      const int before = announced.load();
      AssetLoader::post(it);
      if(!TestEnv::eventually([&] { return announced.load() > before; }))
        return 0;
      return loader->deliverResults();
    }
    // A request that queues nothing: it has been looked at once a later request's result
    // arrives, alone.
    void expectDiscarded(const std::shared_ptr<ItemStorage>& it) {
      AssetLoader::post(it);
      // Each probe gets a file name of its own, so it is a new item that has to be loaded.
      auto          probe  = item(dir.write("probe" + std::to_string(probes++) + ".txt", "p"));
      // Sampling after the post is early enough: a result reaches the item only through
      // deliverResults(), which this thread has not called yet.
      const int32_t rev    = it->revision();
      const int32_t status = it->status();
      // The probe is posted second, so the earlier request has been dealt with when its result
      // arrives. A result queued for that request would show as a higher count or as a changed
      // revision or status.
      EXPECT_EQ(load(probe), 1) << "the discarded request queued a result";
      EXPECT_EQ(it->revision(), rev);
      EXPECT_EQ(it->status(), status);
    }

    // Declared first and so destroyed last: the directory outlives the members whose files lie in
    // it.
    TempDir                      dir;
    std::unique_ptr<Settings>    settings;
    std::unique_ptr<Workspace>   ws;
    std::unique_ptr<GpuContext>  ctx;
    std::unique_ptr<AssetLoader> loader;
    // Atomic because it is raised by the loader's callback while the test polls it.
    std::atomic<int>             announced{0};
    int                          changes = 0;
    int                          probes  = 0;
};

}

TEST_F(Loading, EachKindIsReadIntoItsContent) {
  {
    auto text = item(dir.write("notes.txt", "hello"));
    ASSERT_EQ(load(text), 1);
    EXPECT_EQ(text->status(), ItemContent::TextLoaded);
    ASSERT_NE(ProjectItem(text, 0, 0).content<std::string>(), nullptr);
    EXPECT_EQ(*ProjectItem(text, 0, 0).content<std::string>(), "hello");
    EXPECT_FALSE(text->isLoadPending());
  }
  {
    // The path's extension decides what an item is read as; .rpro yields project settings and
    // .nmat below a node graph.
    auto project = item(dir.write("p/p.rpro", R"({"exportDir": "out"})"));
    ASSERT_EQ(load(project), 1);
    EXPECT_EQ(project->status(), ItemContent::SettingsLoaded);
    EXPECT_NE(ProjectItem(project, 0, 0).content<Proj::ProjectSettings>(), nullptr);
  }
  {
    auto graph = item(dir.write("g.nmat", R"({"export": {"w": 256, "h": 128}})"));
    ASSERT_EQ(load(graph), 1);
    EXPECT_EQ(graph->status(), ItemContent::GraphLoaded);
    const auto* g = ProjectItem(graph, 0, 0).content<Designer::NodeGraph>();
    ASSERT_NE(g, nullptr);
    // Taken from "w" in the file's "export" object, which shows that the JSON was really parsed
    // into the graph.
    EXPECT_EQ(g->exportWidth, 256);
  }
  {
    auto image = item(writePng("red.png", 200));
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(image->status(), ItemContent::ImageLoaded);
    const auto* tex = ProjectItem(image, 0, 0).content<Tempest::Texture2d>();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->w(), 2u);
    EXPECT_GT(tex->mipCount(), 1u) << "images are sampled with mip maps";
    // The first byte is the red of the first texel, the value given to writePng.
    EXPECT_EQ(dev().readTexels(*tex)[0], 200);
  }
  // Four deliveries with one result each, so the signal fired four times.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(loader->deliverResults(), 0);
  EXPECT_EQ(changes, 4) << "an empty delivery is not a change";
}

TEST_F(Loading, WhatCannotBeReadMakesTheItemFail) {
  fs::create_directories(dir / "folder");
  // Three different reasons to fail: a directory, an extension with no reader, and a known
  // extension over bytes that do not decode.
  const fs::path paths[] = {dir / "folder", dir.write("data.bin", "x"), dir.write("bad.png", "not an image")};
  for(const auto& p : paths) {
    SCOPED_TRACE(p.filename().string());
    auto it = item(p);
    // A failure is a result too: it is announced and delivered like a success, so nobody waits for
    // it forever.
    ASSERT_EQ(load(it), 1);
    EXPECT_EQ(it->status(), ItemContent::Failed);
  }
}

TEST_F(Loading, LoadedImageIsReadAgainOnlyAfterItsFileChanged) {
  auto              image = item(writePng("img.png", 10));
  const ProjectItem handle(image, 0, 0);
  ASSERT_EQ(load(image), 1);
  const int32_t  rev   = image->revision();
  const uint64_t stamp = image->lastWriteTime();
  // The file is unchanged since the load, so asking again must not read it again.
  expectDiscarded(image);

  // Gives the file system's clock time to move on; two writes with the same time stamp could not
  // be told apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  writePng("img.png", 250);
  ASSERT_NE(image->lastWriteTime(), stamp);
  // Comparing the file's stamp with the loaded one marks the item as pending, and that mark lets
  // the next request through.
  image->reloadIfChanged(handle);
  ASSERT_TRUE(image->isLoadPending());
  ASSERT_EQ(load(image), 1);
  EXPECT_EQ(image->status(), ItemContent::ImageLoaded);
  // Exactly one step further, so the changed file was delivered once.
  EXPECT_EQ(image->revision(), rev + 1);
  EXPECT_FALSE(image->isLoadPending()) << "the new file stamp was delivered";
  // The handle was made before the first load and still shows the new pixels, as it looks the
  // content up in the shared item.
  EXPECT_EQ(dev().readTexels(*handle.content<Tempest::Texture2d>())[0], 250);
}

TEST_F(Loading, TextHoldingTextIsNeverReadAgain) {
  auto text = item(dir.write("t.txt", "first"));
  ASSERT_EQ(load(text), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  dir.write("t.txt", "second version");
  // The same sequence that makes an image load again. A text that is already held ignores it and
  // keeps its first content although the file differs.
  text->reloadIfChanged(ProjectItem(text, 0, 0));
  expectDiscarded(text);
  EXPECT_EQ(*ProjectItem(text, 0, 0).content<std::string>(), "first");
}

// A file that was never there fails its item, so that jobs waiting on it stop waiting; one
// that vanishes after loading (an external save between its two steps) keeps the content.
TEST_F(Loading, MissingFileFailsANeverLoadedItemAndSparesALoadedOne) {
  auto never = item(dir / "gone.png");
  ASSERT_EQ(load(never), 1);
  EXPECT_EQ(never->status(), ItemContent::Failed);
  // A failed item holds no texture, so the visit reports that there was nothing and does not wait
  // for a load.
  EXPECT_EQ(ProjectItem(never, 0, 0).visit<Tempest::Texture2d>([](Tempest::Texture2d&) {}, ProjectItem::Read),
            ProjectItem::NothingToVisit);

  // Texts and images follow different reload rules, so both are tried.
  for(const char* name : {"held.txt", "held.png"}) {
    SCOPED_TRACE(name);
    const fs::path path = std::string(name) == "held.txt" ? dir.write(name, "kept") : writePng(name, 10);
    auto           held = item(path);
    ASSERT_EQ(load(held), 1);
    const int32_t loaded = held->status();
    fs::remove(path);
    // The request must leave no result behind: turning the vanished file into a failure would
    // throw away content that is still good.
    expectDiscarded(held);
    EXPECT_EQ(held->status(), loaded);
  }
}

TEST_F(Loading, TwoRequestsBeforeTheLoaderRunsMakeOneLoad) {
  // The gate keeps the loader busy inside a job of its own, so that both requests below are
  // waiting before either is looked at.
  Gate gate;
  auto c    = std::make_shared<TestJob::Counters>();
  auto hold = loader->postJob(new TestJob(0, c, [&](BaseWorker::Result& r) {
    gate.pass();
    // The blocking job must not announce anything, or it would be mistaken for the text's result
    // and spoil the count of 1.
    r.content.status = ItemContent::NothingToDeliver;
  }));
  // Without this wait the loader might not have entered the job yet, and the first request could
  // be handled before the second is posted.
  ASSERT_TRUE(gate.waitEntered());
  auto text = item(dir.write("once.txt", "x"));
  AssetLoader::post(text);
  AssetLoader::post(text);
  gate.release();
  ASSERT_TRUE(TestEnv::eventually([&] { return announced.load() > 0; }));
  EXPECT_EQ(loader->deliverResults(), 1);
  EXPECT_EQ(text->status(), ItemContent::TextLoaded);
}

namespace {

// The error lines logged while it lives, from any thread.
class ErrorLog {
  public:
    // The callback keeps a pointer to this object, so it must stay where it was built until the
    // destructor has removed the callback.
    ErrorLog() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode mode, const char* msg) {
        // Lines may be logged from the loader's side while the test searches them.
        std::lock_guard<std::mutex> guard(mutex);
        if(mode == Tempest::Log::Error)
          lines.push_back(msg);
      });
    }
    // Clears the callback and does not bring back an earlier one, so two of these must not
    // overlap.
    ~ErrorLog() { Tempest::Log::setOutputCallback({}); }
    bool mentions(const std::string& text) {
      std::lock_guard<std::mutex> guard(mutex);
      for(const auto& l : lines)
        if(l.find(text) != std::string::npos)
          return true;
      return false;
    }

  private:
    std::mutex               mutex;
    std::vector<std::string> lines;
};

// A file that cannot be opened gives an empty vector, so comparing with non-empty bytes also
// catches a missing file.
std::vector<uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 4 x 4 image whose every byte differs from its neighbours'.
Tempest::Pixmap pattern(Tempest::Pixmap::Format format, uint8_t seed) {
  Tempest::Pixmap pm(4, 4, format);
  auto*           px = static_cast<uint8_t*>(pm.data());
  // The sum wraps at 256: with seed 7, byte 20 is 267 - 256 = 11. As 13 is odd, no value repeats
  // within the 64 bytes of an RGBA image, and swapped or shifted texels show up.
  for(size_t i = 0; i < pm.dataSize(); ++i)
    px[i] = uint8_t(seed + i * 13);
  return pm;
}

}

TEST_F(Loading, EnvironmentItemBringsItsTextureAndEnvironment) {
  std::vector<float> rgb(8 * 4 * 3, 0.1f);
  // One texel at column 4, row 2 is 300 times brighter than the rest and so has to decide the
  // light direction, which is expected along the negative second axis.
  rgb[(2 * 8 + 4) * 3 + 0] = rgb[(2 * 8 + 4) * 3 + 1] = rgb[(2 * 8 + 4) * 3 + 2] = 30.f;
  ZorvaTest::writeHdr(dir / "sky.hdr", 8, 4, rgb);
  auto sky = item(dir / "sky.hdr");
  ASSERT_EQ(load(sky), 1);
  EXPECT_EQ(sky->status(), ItemContent::ImageLoaded);
  const ProjectItem handle(sky, 0, 0);
  const auto*       tex = handle.content<Tempest::Texture2d>();
  const auto*       env = handle.content<Environment>();
  ASSERT_NE(tex, nullptr);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(tex->w(), 8u);
  EXPECT_TRUE(*tex == env->source) << "the item's texture is the environment's source";
  EXPECT_EQ(env->irradiance.w(), 8u);
  EXPECT_EQ(env->irradiance.h(), 4u);
  EXPECT_NEAR(env->lightDirection[1], -1.f, 1e-5f);
}

TEST_F(Loading, PaintMeshComesBackWithItsPaintedTargets) {
  const Tempest::Pixmap maskImage     = pattern(Tempest::Pixmap::Format::R, 3);
  const Tempest::Pixmap materialImage = pattern(Tempest::Pixmap::Format::RGBA, 7);
  {
    // The inner block ends the document and its render targets before the load, so the pixels
    // checked later can come only from the file.
    GpuExec            exec(*ctx);
    Paint::PaintMesh   doc(MeshFixture::sample());
    Paint::TextureSet& set   = doc.textureSets[0];
    Paint::Layer&      layer = *set.layerAt(0);
    // The casts here and after the load are unchecked and rely on sample() putting a
    // PaintMaterialEffect first in the first layer.
    auto&              paint = static_cast<Paint::PaintMaterialEffect&>(*layer.effects[0]);
    RenderTarget       albedo;
    exec.uploadPixmap(albedo, Tempest::TextureFormat::RGBA8, materialImage);
    paint.targets[0].set(0, std::move(albedo));
    // Has as many targets as the paint effect but only the second is filled, so the test can see
    // that an empty target comes back empty and in its place.
    auto mask = std::make_unique<Paint::PaintMaskEffect>(paint.targets.size(), 0);
    exec.uploadPixmap(mask->targets[1], maskImage);
    layer.addMask(std::move(mask));
    // The device is passed along because the painted pixels live in GPU textures and must be read
    // back to be written.
    doc.save(dir / "painted.dmat", &dev());
  }

  auto mesh = item(dir / "painted.dmat");
  ASSERT_EQ(load(mesh), 1);
  ASSERT_EQ(mesh->status(), ItemContent::PaintMeshLoaded);
  const auto* doc = ProjectItem(mesh, 0, 0).content<Paint::PaintMesh>();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->textureSets.size(), 2u);
  const Paint::Layer& layer = *doc->textureSets[0].layerAt(0);

  const auto& paint  = static_cast<const Paint::PaintMaterialEffect&>(*layer.effects[0]);
  const auto& albedo = paint.targets[0][0];
  EXPECT_EQ(albedo.format(), Tempest::TextureFormat::RGBA8);
  const auto albedoTexels = dev().readTexels(albedo.texture());
  EXPECT_EQ(albedoTexels,
            std::vector<uint8_t>(static_cast<const uint8_t*>(materialImage.data()),
                                 static_cast<const uint8_t*>(materialImage.data()) + materialImage.dataSize()));

  ASSERT_EQ(layer.masks.size(), 1u);
  const auto& mask = static_cast<const Paint::PaintMaskEffect&>(*layer.masks[0]);
  ASSERT_EQ(mask.targets.size(), 2u);
  EXPECT_TRUE(mask.targets[0].isEmpty());
  // The mask was uploaded without naming a format, so it has the executor's own, which is derived
  // from the low byte of its options.
  const Tempest::TextureFormat execFormat = textureFormatOf(uint8_t(GpuExec(*ctx).options() & 0xFF));
  EXPECT_EQ(mask.targets[1].format(), execFormat);
  const auto maskTexels = dev().readTexels(mask.targets[1].texture());
  // Comparing raw bytes works while that format stores one byte per texel, as the one-channel
  // source image does.
  EXPECT_EQ(maskTexels, std::vector<uint8_t>(static_cast<const uint8_t*>(maskImage.data()),
                                             static_cast<const uint8_t*>(maskImage.data()) + maskImage.dataSize()));
}

TEST_F(Loading, BrokenEnvironmentsAndPaintMeshesFailAloneWithALogLine) {
  {
    Paint::PaintMesh doc(MeshFixture::sample());
    doc.save(dir / "whole.dmat", &dev());
  }
  const auto whole = bytesOf(dir / "whole.dmat");
  {
    std::ofstream out(dir / "cut.dmat", std::ios::binary);
    // Half of a valid file: the beginning is right and the data simply stops.
    out.write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size() / 2));
  }
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the loader opens it.
  std::ofstream(dir / "bad.hdr") << "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 4 +X 8\n";
  std::ofstream(dir / "text.hdr") << "no image at all";
  // Refused from its header, before any pixel is decoded.
  std::ofstream(dir / "huge.hdr") << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 20000\n";

  ErrorLog log;
  for(const char* name : {"cut.dmat", "bad.hdr", "text.hdr", "huge.hdr"}) {
    SCOPED_TRACE(name);
    auto broken = item(dir / name);
    auto other  = item(dir.write(std::string(name) + ".txt", "fine"));
    // The broken file goes first, so the text behind it loads only if the loader survives the
    // failure.
    AssetLoader::post(broken);
    AssetLoader::post(other);
    // The two results may arrive in one delivery or in two, so this keeps delivering until both
    // items have left NotLoaded.
    ASSERT_TRUE(TestEnv::eventually([&] {
      loader->deliverResults();
      return broken->status() != ItemContent::NotLoaded && other->status() != ItemContent::NotLoaded;
    }));
    EXPECT_EQ(broken->status(), ItemContent::Failed);
    // No half-read document may be left in the failed item.
    EXPECT_EQ(ProjectItem(broken, 0, 0).content<Paint::PaintMesh>(), nullptr);
    EXPECT_EQ(other->status(), ItemContent::TextLoaded);
    EXPECT_TRUE(log.mentions(name)) << "no log line names the file";
  }
  // Checked after all four failures, so a render target kept by any of them would be seen here.
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);
}

TEST_F(Loading, PaintedItemSavesThroughTheResourcesDevice) {
  const Tempest::Pixmap materialImage = pattern(Tempest::Pixmap::Format::RGBA, 11);
  {
    GpuExec          exec(*ctx);
    Paint::PaintMesh doc(MeshFixture::sample());
    auto&            paint = static_cast<Paint::PaintMaterialEffect&>(*doc.textureSets[0].layerAt(0)->effects[0]);
    RenderTarget     albedo;
    exec.uploadPixmap(albedo, Tempest::TextureFormat::RGBA8, materialImage);
    // One slot in the second texture set, so the saved file depends on pixels that exist only on
    // the device.
    paint.targets[1].set(2, std::move(albedo));
    doc.save(dir / "painted.dmat", &dev());
  }
  const auto original = bytesOf(dir / "painted.dmat");
  auto       mesh     = item(dir / "painted.dmat");
  ASSERT_EQ(load(mesh), 1);
  ASSERT_EQ(mesh->status(), ItemContent::PaintMeshLoaded);

  // Without the resources there is no device to read the painted pixels back with.
  ASSERT_EQ(Resources::instance(), nullptr);
  EXPECT_THROW(mesh->save(), std::logic_error);
  EXPECT_EQ(bytesOf(dir / "painted.dmat"), original) << "a failed save touched the file";

  ZorvaTest::writeHdr(dir / "sky.hdr", 2, 1, std::vector<float>(6, 1.f));
  Resources::Setup setup;
  setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  setup.environmentPath = (dir / "sky.hdr").string();
  // Its construction is all that changes between the refused save and the one below: it registers
  // the instance through which the device is found.
  const Resources resources(dev(), setup);
  // With the old file gone, the comparison below cannot pass unless the save really wrote a new
  // one.
  std::filesystem::remove(dir / "painted.dmat");
  EXPECT_TRUE(mesh->save());
  // Loading and saving again must give the same bytes, so neither step may lose or reorder
  // anything.
  EXPECT_EQ(bytesOf(dir / "painted.dmat"), original);
}
