#include "app/spinrwlock.h"

#include <cassert>

namespace {

// Locks of this kind held by the current thread, shared or exclusive.
thread_local int32_t heldLocks = 0;

void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spin, then yield, then sleep.
class Backoff {
  public:
    // True when the caller should sleep until a release instead of retrying at once.
    bool step() {
      if(round < SpinRounds) {
        for(int i = 0; i < (1 << round); ++i)
          cpuPause();
      } else if(round < SpinRounds + YieldRounds) {
        std::this_thread::yield();
      } else {
        return true;
      }
      ++round;
      return false;
    }

  private:
    static constexpr int SpinRounds  = 7;
    static constexpr int YieldRounds = 16;
    int round = 0;
};

}

void SpinRwLock::waitForRelease(uint32_t seenGeneration) {
  // Callers read the generation before they found the lock taken; a release after that
  // read changes it, so this either returns at once or is woken by that release.
  generation.wait(seenGeneration, std::memory_order_seq_cst);
}

void SpinRwLock::released() {
  if(sleepers.load(std::memory_order_seq_cst) != 0) {
    generation.fetch_add(1, std::memory_order_seq_cst);
    generation.notify_all();
  }
}

void SpinRwLock::lockShared() {
  assert(!isLockedByCurrentThread() && "shared lock asked for by its exclusive holder");
  const bool mayOvertakeWriters = heldLocks > 0;

  if(mayOvertakeWriters || writersWaiting.load(std::memory_order_relaxed) == 0) {
    int32_t expected = 0;
    if(word.compare_exchange_weak(expected, 1, std::memory_order_seq_cst, std::memory_order_relaxed)) {
      ++heldLocks;
      return;
    }
  }

  Backoff backoff;
  bool    registered = false;
  for(;;) {
    const uint32_t gen = generation.load(std::memory_order_seq_cst);
    int32_t        cur = word.load(std::memory_order_seq_cst);
    const bool     defer = !mayOvertakeWriters && writersWaiting.load(std::memory_order_seq_cst) > 0;
    if(cur >= 0 && !defer) {
      if(word.compare_exchange_weak(cur, cur + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        break;
      cpuPause();
      continue;
    }
    if(!backoff.step())
      continue;
    if(!registered) {
      // Announce the sleeper, then look again: a release that happened before the
      // announcement is seen here, one after it bumps the generation.
      sleepers.fetch_add(1, std::memory_order_seq_cst);
      registered = true;
      continue;
    }
    waitForRelease(gen);
  }
  if(registered)
    sleepers.fetch_sub(1, std::memory_order_seq_cst);
  ++heldLocks;
}

void SpinRwLock::unlockShared() {
  --heldLocks;
  word.fetch_sub(1, std::memory_order_seq_cst);
  released();
}

void SpinRwLock::lock() {
  assert(!isLockedByCurrentThread() && "exclusive lock asked for by its exclusive holder");
  int32_t expected = 0;
  if(!word.compare_exchange_strong(expected, -1, std::memory_order_seq_cst, std::memory_order_relaxed)) {
    writersWaiting.fetch_add(1, std::memory_order_seq_cst);
    Backoff backoff;
    bool    registered = false;
    for(;;) {
      const uint32_t gen = generation.load(std::memory_order_seq_cst);
      expected           = 0;
      // Strong: a spurious failure on a free word must not lead to sleeping.
      if(word.compare_exchange_strong(expected, -1, std::memory_order_seq_cst, std::memory_order_relaxed))
        break;
      if(!backoff.step())
        continue;
      if(!registered) {
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        registered = true;
        continue;
      }
      waitForRelease(gen);
    }
    if(registered)
      sleepers.fetch_sub(1, std::memory_order_seq_cst);
    writersWaiting.fetch_sub(1, std::memory_order_seq_cst);
  }
#ifndef NDEBUG
  owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
  ++heldLocks;
}

void SpinRwLock::unlock() {
#ifndef NDEBUG
  owner.store(std::thread::id(), std::memory_order_relaxed);
#endif
  --heldLocks;
  word.store(0, std::memory_order_seq_cst);
  released();
}
