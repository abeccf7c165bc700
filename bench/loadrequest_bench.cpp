// Polling items for content they do not hold yet posts a load request at every look. The
// figure is the cost of such a post when the loader's queue already holds N items (every post
// finds its item queued), against the same number of posts to a loader holding 16: it stays
// near 1 when a post costs the same whatever the backlog.
#include "app/foundation/itemstorage.h"
#include "jobs/baseworker.h"
#include "pairedtimer.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps a worker's thread inside one job, so that everything posted stays queued.
class Blocker : public BaseWorker::Job {
  public:
    explicit Blocker(std::shared_ptr<bool> open, std::shared_ptr<std::mutex> m,
                     std::shared_ptr<std::condition_variable> cv)
      : open(std::move(open)), mutex(std::move(m)), cv(std::move(cv)) {}
    void run(BaseWorker::Result& r) override {
      std::unique_lock<std::mutex> lock(*mutex);
      cv->wait(lock, [this] { return *open; });
      r.content.status.store(ItemContent::NothingToDeliver);
    }
    bool isSameTarget(const Job&) const override { return false; }

  private:
    std::shared_ptr<bool>                    open;
    std::shared_ptr<std::mutex>              mutex;
    std::shared_ptr<std::condition_variable> cv;
};

// A loader whose thread is held in a job until it goes.
class HeldLoader {
  public:
    explicit HeldLoader(size_t items) : worker(BackgroundWorkers::Loader, {}) {
      worker.postJob(new Blocker(open, mutex, cv));
      const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zorva-loadrequest-bench";
      for(size_t i = 0; i < items; ++i) {
        held.push_back(std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{},
                                                     dir / ("item" + std::to_string(i) + ".txt")));
        worker.postRequest(held.back());
      }
    }
    ~HeldLoader() {
      {
        std::lock_guard<std::mutex> lock(*mutex);
        *open = true;
      }
      cv->notify_all();
      worker.stop();
    }
    // Posts every held item again, `rounds` times over.
    void repost(size_t rounds) {
      for(size_t r = 0; r < rounds; ++r)
        for(const auto& item : held)
          worker.postRequest(item);
    }

  private:
    std::shared_ptr<bool>                     open  = std::make_shared<bool>(false);
    std::shared_ptr<std::mutex>               mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::condition_variable>  cv    = std::make_shared<std::condition_variable>();
    BaseWorker                                worker;
    std::vector<std::shared_ptr<ItemStorage>> held;
};

void BM_PostWithBacklog(benchmark::State& st) {
  constexpr size_t        Small = 16;
  const size_t            n     = size_t(st.range(0));
  HeldLoader              small(Small);
  HeldLoader              large(n);
  ZorvaBench::PairedTimer timer(st, "x_queue16");
  for(auto _ : st)
    timer.run([&] { small.repost(n / Small); }, [&] { large.repost(1); });
  st.counters["queued"] = double(n);
}
BENCHMARK(BM_PostWithBacklog)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond);

}
