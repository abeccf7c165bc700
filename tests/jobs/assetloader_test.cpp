#include "jobs/assetloader.h"

#include "app/itemstorage.h"
#include "app/projectitem.h"
#include "app/projectsettings.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"
#include "tests/app/countingworkers.h"
#include "tests/app/tempdir.h"
#include "tests/platform/gfx/gpufixture.h"

#include "workerfixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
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
      loader   = std::make_unique<AssetLoader>(dev(), [this] { ++announced; });
      loader->changed.connect([this] { ++changes; });
    }
    void TearDown() override {
      loader.reset();
      ws.reset();
      GpuTest::TearDown();
    }

    std::shared_ptr<ItemStorage> item(const fs::path& path) {
      return std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, path);
    }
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
      const int before = announced.load();
      AssetLoader::post(it);
      if(!waitUntil([&] { return announced.load() > before; }))
        return 0;
      return loader->deliverResults();
    }
    // A request that queues nothing: it has been looked at once a later request's result
    // arrives, alone.
    void expectDiscarded(const std::shared_ptr<ItemStorage>& it) {
      AssetLoader::post(it);
      auto probe = item(dir.write("probe" + std::to_string(probes++) + ".txt", "p"));
      const int32_t rev    = it->revision();
      const int32_t status = it->status();
      EXPECT_EQ(load(probe), 1) << "the discarded request queued a result";
      EXPECT_EQ(it->revision(), rev);
      EXPECT_EQ(it->status(), status);
    }

    TempDir                      dir;
    std::unique_ptr<Settings>    settings;
    std::unique_ptr<Workspace>   ws;
    std::unique_ptr<AssetLoader> loader;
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
    EXPECT_EQ(dev().readTexels(*tex)[0], 200);
  }
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(loader->deliverResults(), 0);
  EXPECT_EQ(changes, 4) << "an empty delivery is not a change";
}

TEST_F(Loading, WhatCannotBeReadMakesTheItemFail) {
  fs::create_directories(dir / "folder");
  const fs::path paths[] = {dir / "folder", dir.write("data.bin", "x"), dir.write("bad.png", "not an image")};
  for(const auto& p : paths) {
    SCOPED_TRACE(p.filename().string());
    auto it = item(p);
    ASSERT_EQ(load(it), 1);
    EXPECT_EQ(it->status(), ItemContent::Failed);
  }
}

TEST_F(Loading, LoadedImageIsReadAgainOnlyAfterItsFileChanged) {
  auto          image = item(writePng("img.png", 10));
  const ProjectItem handle(image, 0, 0);
  ASSERT_EQ(load(image), 1);
  const int32_t rev   = image->revision();
  const uint64_t stamp = image->lastWriteTime();
  expectDiscarded(image);

  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  writePng("img.png", 250);
  ASSERT_NE(image->lastWriteTime(), stamp);
  image->reloadIfChanged(handle);
  ASSERT_TRUE(image->isLoadPending());
  ASSERT_EQ(load(image), 1);
  EXPECT_EQ(image->status(), ItemContent::ImageLoaded);
  EXPECT_EQ(image->revision(), rev + 1);
  EXPECT_FALSE(image->isLoadPending()) << "the new file stamp was delivered";
  EXPECT_EQ(dev().readTexels(*handle.content<Tempest::Texture2d>())[0], 250);
}

TEST_F(Loading, TextHoldingTextIsNeverReadAgain) {
  auto text = item(dir.write("t.txt", "first"));
  ASSERT_EQ(load(text), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  dir.write("t.txt", "second version");
  text->reloadIfChanged(ProjectItem(text, 0, 0));
  expectDiscarded(text);
  EXPECT_EQ(*ProjectItem(text, 0, 0).content<std::string>(), "first");
}

TEST_F(Loading, MissingFileLeavesTheItemAsItWas) {
  auto never = item(dir / "gone.txt");
  expectDiscarded(never);
  EXPECT_EQ(never->status(), ItemContent::NotLoaded);
}

TEST_F(Loading, TwoRequestsBeforeTheLoaderRunsMakeOneLoad) {
  Gate gate;
  auto c    = std::make_shared<TestJob::Counters>();
  auto hold = loader->postJob(new TestJob(0, c, [&](BaseWorker::Result& r) {
    gate.pass();
    r.content.status = ItemContent::NothingToDeliver;
  }));
  ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
  auto text = item(dir.write("once.txt", "x"));
  AssetLoader::post(text);
  AssetLoader::post(text);
  gate.open = true;
  ASSERT_TRUE(waitUntil([&] { return announced.load() > 0; }));
  EXPECT_EQ(loader->deliverResults(), 1);
  EXPECT_EQ(text->status(), ItemContent::TextLoaded);
}
