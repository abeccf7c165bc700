#pragma once

// Included by the benchmarks that draw: the heap set up as the program has it once its start-up
// has ended, before main and so before the device starts its threads. Without it the software
// driver hands the memory of every frame back to the system and takes it anew, and a frame's cost
// swings from one process to the next.

#include "app/heappolicy.h"

namespace ZorvaBench {

inline const bool programHeap = [] {
  applyHeapPolicy();
  applyWorkHeapPolicy();
  return true;
}();

}
