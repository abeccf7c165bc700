#include "app/foundation/spinrwlock.h"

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

constexpr int SpinRounds  = 7;
constexpr int YieldRounds = 16;

}

SpinRwLock::Waiter::Waiter(SpinRwLock& lock) : lock(lock) {}

SpinRwLock::Waiter::~Waiter() {
  if(registered)
    lock.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void SpinRwLock::Waiter::wait(uint32_t seenGeneration) {
  // Spin, then yield, then sleep.
  if(round < SpinRounds) {
    for(int i = 0; i < (1 << round); ++i)
      cpuPause();
    ++round;
    return;
  }
  if(round < SpinRounds + YieldRounds) {
    std::this_thread::yield();
    ++round;
    return;
  }
  if(!registered) {
    // Announce the sleeper and let the caller look again: a release before the announcement
    // is seen by that look, one after it bumps the generation.
    lock.sleepers.fetch_add(1, std::memory_order_seq_cst);
    registered = true;
    return;
  }
  // The caller read the generation before it found the lock taken; a release after that
  // read changes it, so this returns at once or is woken by that release.
  lock.generation.wait(seenGeneration, std::memory_order_seq_cst);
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

  Waiter waiter(*this);
  for(;;) {
    const uint32_t gen   = generation.load(std::memory_order_seq_cst);
    int32_t        cur   = word.load(std::memory_order_seq_cst);
    const bool     defer = !mayOvertakeWriters && writersWaiting.load(std::memory_order_seq_cst) > 0;
    if(cur >= 0 && !defer) {
      if(word.compare_exchange_weak(cur, cur + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        break;
      cpuPause();
      continue;
    }
    waiter.wait(gen);
  }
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
    Waiter waiter(*this);
    for(;;) {
      const uint32_t gen = generation.load(std::memory_order_seq_cst);
      expected           = 0;
      // Strong: a spurious failure on a free word must not lead to sleeping.
      if(word.compare_exchange_strong(expected, -1, std::memory_order_seq_cst, std::memory_order_relaxed))
        break;
      waiter.wait(gen);
    }
    writersWaiting.fetch_sub(1, std::memory_order_seq_cst);
  }
#ifndef NDEBUG
  owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
  ++heldLocks;
}

bool SpinRwLock::tryLock() {
  assert(!isLockedByCurrentThread() && "exclusive lock tried by its exclusive holder");
  int32_t expected = 0;
  if(!word.compare_exchange_strong(expected, -1, std::memory_order_seq_cst, std::memory_order_relaxed))
    return false;
#ifndef NDEBUG
  owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
  ++heldLocks;
  return true;
}

void SpinRwLock::unlock() {
#ifndef NDEBUG
  owner.store(std::thread::id(), std::memory_order_relaxed);
#endif
  --heldLocks;
  word.store(0, std::memory_order_seq_cst);
  released();
}
