// The asset browser over projects of 100, 1,000 and 5,000 images (10,000 for the rebuild) (in folders of 50): checking
// the path (which lists the folder again), rebuilding and laying out every image tile of the
// "Images" category, and refreshing the tiles' names, each against a walk over the same item
// lists that copies every entry's name.
#include "app/settings.h"
#include "app/workspace.h"
#include "pairedtimer.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "ui/window/shelf.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int PerFolder = 50;

Tempest::ManualClock clock;
Tempest::Application app{&clock};

struct Fixture {
    fs::path                   dir;
    std::unique_ptr<Settings>  settings;
    std::unique_ptr<Workspace> ws;

    explicit Fixture(int items)
      : dir(fs::temp_directory_path() /
            ("zorva-shelf-bench-" + std::to_string(::getpid()) + "-" + std::to_string(items))) {
      fs::create_directories(dir / "std/materials");
      std::ofstream(dir / "std/std.rpro") << "{}";
      std::ofstream(dir / "std/materials/preset.nmat") << "{}";
      fs::create_directories(dir / "big");
      std::ofstream(dir / "big/big.rpro") << "{}";
      for(int i = 0; i < items; ++i) {
        const fs::path folder = dir / "big" / ("folder" + std::to_string(i / PerFolder));
        fs::create_directories(folder);
        std::ofstream(folder / ("image" + std::to_string(i) + ".png")) << "x";
      }
      settings = std::make_unique<Settings>(dir / "settings.json");
      ws       = std::make_unique<Workspace>(dir / "std/std.rpro", nullptr);
      if(!ws->openProject(dir / "big/big.rpro"))
        std::abort();
    }
    ~Fixture() {
      ws.reset();
      fs::remove_all(dir);
    }

    // The reference: every entry of every open project, its name copied.
    size_t copyNames() const {
      size_t bytes = 0;
      for(const ProjectRef& p : ws->projects())
        for(size_t i = 0; i < p.storage()->entryCount(); ++i) {
          std::string name = p.storage()->entry(i).name();
          benchmark::DoNotOptimize(name.data());
          bytes += name.size();
        }
      return bytes;
    }
};

// One workspace at a time: it is the process's singleton.
Fixture& fixture(int items) {
  static std::unique_ptr<Fixture> current;
  static int                      size = -1;
  if(size != items) {
    current.reset();
    current = std::make_unique<Fixture>(items);
    size    = items;
  }
  return *current;
}

std::unique_ptr<Shelf> shelfOf(int32_t category) {
  auto s = std::make_unique<Shelf>();
  s->setGeometry(0, 0, 1200, 350);
  s->setCategory(category);
  return s;
}

void BM_ValidatePath(benchmark::State& state) {
  auto& f = fixture(int(state.range(0)));
  auto  s = shelfOf(Shelf::Project);
  // Inside the first folder: the check walks the path, then lists the folder again.
  for(Shelf::Item* t : s->tiles())
    if(t->name() == "folder0") {
      s->onItemClicked(t->itemId());
      break;
    }
  ZorvaBench::PairedTimer timer(state, "x_copy_names");
  for(auto _ : state)
    timer.run([&] { benchmark::DoNotOptimize(f.copyNames()); }, [&] { s->validatePath(); });
  state.counters["tiles"] = double(s->tiles().size());
}
BENCHMARK(BM_ValidatePath)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_RebuildAndLayout(benchmark::State& state) {
  auto& f = fixture(int(state.range(0)));
  auto  s = shelfOf(Shelf::Images);
  {
    ZorvaBench::PairedTimer timer(state, "x_copy_names");
    for(auto _ : state)
      timer.run([&] { benchmark::DoNotOptimize(f.copyNames()); }, [&] { s->rebuildItems(); });
  }
  const double tiles      = double(s->tiles().size());
  state.counters["tiles"] = tiles;
  // Flat from 100 to 10,000 tiles when the rebuild is linear in the tiles.
  state.counters["us_per_tile"] = tiles > 0 ? state.counters["ms"].value * 1e3 / tiles : 0;
}
BENCHMARK(BM_RebuildAndLayout)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RefreshNames(benchmark::State& state) {
  auto&                   f = fixture(int(state.range(0)));
  auto                    s = shelfOf(Shelf::Images);
  ZorvaBench::PairedTimer timer(state, "x_copy_names");
  for(auto _ : state)
    timer.run([&] { benchmark::DoNotOptimize(f.copyNames()); }, [&] { s->refreshNames(); });
  state.counters["tiles"] = double(s->tiles().size());
}
BENCHMARK(BM_RefreshNames)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}
