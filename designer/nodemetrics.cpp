/*
 * Keeps one process-wide, non-owning metrics pointer; the release store in install pairs with the
 * acquire load in current, so readers see a fully built object.
 */
#include "designer/nodemetrics.h"

#include <atomic>
#include <stdexcept>

namespace Designer {

namespace {
std::atomic<const NodeMetrics*> installed{nullptr};
}

const NodeMetrics& NodeMetrics::current() {
  const NodeMetrics* m = installed.load(std::memory_order_acquire);
  if(m == nullptr)
    throw std::logic_error("node layout needs the interface font metrics");
  return *m;
}

void NodeMetrics::install(const NodeMetrics* metrics) { installed.store(metrics, std::memory_order_release); }

}
