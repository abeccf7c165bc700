#pragma once

#include "app/foundation/variant.h"
#include "compiler/gpuvalue.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class ItemStorage;
class ProjectItem;

// The outputs of called graphs kept between runs for the paint mesh being edited, keyed by the
// called graph, the texture set, the UV tile (for graphs that read mesh maps) and the constant
// arguments of the call. One cache exists in the process; each executor gathers what its run
// uses in a RunScope and hands it back at the end of the run.
class ResultCache {
  public:
    struct Entry {
        // The called graph's revision the outputs were computed from; -1 until they are.
        int32_t                    stamp = -1;
        std::array<GpuValue, 7>    outputs;
        std::weak_ptr<ItemStorage> graph;
        uint64_t                   set  = 0;
        uint64_t                   tile = 0;
        std::vector<Variant>       inputs;

        bool matches(const std::shared_ptr<ItemStorage>& graph, uint64_t set, uint64_t tile, const GpuValue* inputs,
                     size_t count) const;
    };

    // The entries of one run, invisible to the cache until commit. Used by one thread.
    class RunScope {
      public:
        // A scope of the registered cache, looked up when it is used.
        RunScope() = default;
        explicit RunScope(ResultCache& cache) : cache(&cache) {}
        ~RunScope();
        RunScope(const RunScope&)            = delete;
        RunScope& operator=(const RunScope&) = delete;

        // The entry for a call of `graph` in a run for `runItem`, or null when the call is not
        // cached: an argument is not a constant, or the scope already serves another item. The
        // entry stays valid and owned by the scope until commit.
        Entry* lookup(const std::shared_ptr<ItemStorage>& graph, const std::shared_ptr<ItemStorage>& runItem,
                      uint64_t set, uint64_t tile, const GpuValue* inputs, size_t count);
        // Hands the entries to the cache when it still belongs to the item this scope served,
        // drops them otherwise (and those whose graph is gone), and empties the scope.
        void commit();

        size_t size() const { return entries.size(); }

      private:
        ResultCache* target() const;

        ResultCache*               cache = nullptr;
        std::weak_ptr<ItemStorage> item;
        bool                       serving = false;
        std::list<Entry>           entries;
    };

    // Registers this cache as the process-wide one until it is destroyed.
    ResultCache();
    ~ResultCache();
    ResultCache(const ResultCache&)            = delete;
    ResultCache& operator=(const ResultCache&) = delete;

    static ResultCache* instance();

    // Removes every entry computed from the graph (it was recompiled).
    void invalidateItem(const ItemStorage& graph);
    // The cache turns to the paint mesh being edited; another item than the current one
    // empties it.
    void setCurrentItem(const ProjectItem& item);
    // Destroys every entry (GPU memory ran out); the current item stays.
    void clear();

    size_t size() const;

  private:
    mutable std::recursive_mutex mutex;
    std::weak_ptr<ItemStorage>   current;
    bool                         hasCurrent = false;
    std::vector<Entry>           entries;
};
