#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// Reader/writer lock on one 32-bit word: 0 free, n > 0 held by n readers, -1 held by one
// writer. Taking it uncontended is one compare-and-swap and never allocates.
//
// Waiters spin briefly, then yield, then sleep until some holder releases, so a long hold
// does not burn a core. While a writer waits, threads that hold no lock of this kind take no
// new shared holds, so a stream of short readers cannot starve the UI thread's writes; a
// thread that already holds one still may (a nested read must not wait for a writer that in
// turn waits for it).
//
// Not re-entrant: asking for a lock that the same thread holds exclusively never returns.
// Debug builds catch that with an assertion.
class SpinRwLock {
  public:
    SpinRwLock()                             = default;
    SpinRwLock(const SpinRwLock&)            = delete;
    SpinRwLock& operator=(const SpinRwLock&) = delete;

    void lockShared();
    void unlockShared();
    void lock();
    // The exclusive hold only if the lock is free now: false, and nothing held, otherwise.
    // Never waits, so a thread that must not be held up by a long reader can try it first.
    bool tryLock();
    void unlock();

    // The raw word, for diagnostics and tests.
    int32_t state() const { return word.load(std::memory_order_relaxed); }
    // Writers waiting for the lock, and waiters of either kind asleep; for diagnostics and tests.
    int32_t waitingWriters() const { return writersWaiting.load(std::memory_order_relaxed); }
    int32_t sleepingWaiters() const { return sleepers.load(std::memory_order_relaxed); }

#ifndef NDEBUG
    bool isLockedByCurrentThread() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
#endif

  private:
    // One waiting acquisition: backs off, then sleeps until a release.
    class Waiter {
      public:
        explicit Waiter(SpinRwLock& lock);
        Waiter(const Waiter&)            = delete;
        Waiter& operator=(const Waiter&) = delete;
        ~Waiter();
        // Call after finding the lock taken; seenGeneration was read before looking.
        void wait(uint32_t seenGeneration);

      private:
        SpinRwLock& lock;
        int         round      = 0;
        bool        registered = false;
    };

    void released();

    std::atomic<int32_t> word{0};
    std::atomic<int32_t> writersWaiting{0};
    std::atomic<int32_t> sleepers{0};
    // Raised by every release while someone sleeps, so a sleeper never misses a release that
    // returns the word to the value it saw.
    std::atomic<uint32_t> generation{0};
#ifndef NDEBUG
    std::atomic<std::thread::id> owner{};
#endif
};

// Scoped holds.
class SharedLockGuard {
  public:
    explicit SharedLockGuard(SpinRwLock& l) : l(l) { l.lockShared(); }
    SharedLockGuard(const SharedLockGuard&)            = delete;
    SharedLockGuard& operator=(const SharedLockGuard&) = delete;
    ~SharedLockGuard() { l.unlockShared(); }

  private:
    SpinRwLock& l;
};

class ExclusiveLockGuard {
  public:
    explicit ExclusiveLockGuard(SpinRwLock& l) : l(l) { l.lock(); }
    ExclusiveLockGuard(const ExclusiveLockGuard&)            = delete;
    ExclusiveLockGuard& operator=(const ExclusiveLockGuard&) = delete;
    ~ExclusiveLockGuard() { l.unlock(); }

  private:
    SpinRwLock& l;
};
