#pragma once

#include "app/foundation/backgroundworkers.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Background workers for tests: count what items post and deliver results that the test
// queued, on the thread that asks for delivery. Queued results are announced to the
// workspace as a real worker announces them.
class CountingWorkers : public BackgroundWorkers {
  public:
    enum Request { Load, Compile, Material };

    // Makes postLoad throw, as a worker that cannot take work does.
    bool failLoadPosts = false;

    void postLoad(const ProjectItem& item) override {
      if(failLoadPosts)
        throw std::runtime_error("the loader is gone");
      record(Load, item);
    }
    void postCompile(const ProjectItem& item) override { record(Compile, item); }
    void postMaterial(const ProjectItem& item) override { record(Material, item); }

    size_t deliverResults(Worker w) override {
      std::vector<std::function<void()>> ready;
      {
        std::lock_guard<std::mutex> guard(mutex);
        ++deliverCalls[w];
        ready.swap(pending[w]);
      }
      for(auto& fn : ready)
        fn();
      if(!ready.empty() && w != Baker)
        delivered[w]();
      if(afterDeliver)
        afterDeliver(w, ready.size());
      return ready.size();
    }
    size_t deliver(Worker w) override {
      const size_t                n = deliverResults(w);
      std::lock_guard<std::mutex> guard(mutex);
      ++countedDeliveries[w];
      return n;
    }
    void stop(Worker w) override {
      std::lock_guard<std::mutex> guard(mutex);
      stopOrder.push_back(w);
      if(eventLog != nullptr)
        eventLog->push_back("stop " + std::to_string(int(w)));
    }
    ~CountingWorkers() override {
      if(eventLog != nullptr)
        eventLog->push_back("destroyed");
    }

    // When set, stops and the destruction are recorded here (it outlives the workers).
    std::vector<std::string>* eventLog = nullptr;

    // When set, runs at the end of every deliverResults with the number it applied.
    std::function<void(Worker, size_t)> afterDeliver;

    // A result that `w` applies at its next delivery. announce false plays a worker that
    // forgets to announce it.
    void queue(Worker w, std::function<void()> apply, bool announce = true) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        pending[w].push_back(std::move(apply));
      }
      if(announce)
        resultReady();
    }

    int posted(Request r, const ProjectItem& item) const {
      std::lock_guard<std::mutex> guard(mutex);
      auto                        it = counts.find({r, item.storage().get()});
      return it == counts.end() ? 0 : it->second;
    }
    int postedTotal(Request r) const {
      std::lock_guard<std::mutex> guard(mutex);
      int                         n = 0;
      for(const auto& [key, count] : counts)
        if(key.first == r)
          n += count;
      return n;
    }
    void clearCounts() {
      std::lock_guard<std::mutex> guard(mutex);
      counts.clear();
    }
    int deliverCallsOf(Worker w) const {
      std::lock_guard<std::mutex> guard(mutex);
      return deliverCalls[w];
    }
    int countedDeliveriesOf(Worker w) const {
      std::lock_guard<std::mutex> guard(mutex);
      return countedDeliveries[w];
    }
    std::vector<Worker> stops() const {
      std::lock_guard<std::mutex> guard(mutex);
      return stopOrder;
    }

  private:
    void record(Request r, const ProjectItem& item) {
      std::lock_guard<std::mutex> guard(mutex);
      ++counts[{r, item.storage().get()}];
    }

    mutable std::mutex                                    mutex;
    std::map<std::pair<Request, const ItemStorage*>, int> counts;
    std::vector<std::function<void()>>                    pending[WorkerCount];
    int                                                   deliverCalls[WorkerCount]      = {};
    int                                                   countedDeliveries[WorkerCount] = {};
    std::vector<Worker>                                   stopOrder;
};
