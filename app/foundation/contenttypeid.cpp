/*
 * Atomic pre-increment gives concurrent callers distinct numbers; the first is 1.
 */
#include "app/foundation/contenttypeid.h"

#include <atomic>

int32_t ContentTypeIdDetail::next() {
  static std::atomic<int32_t> counter{0};
  return ++counter;
}
