#include "app/foundation/spinrwlock.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Data that is torn when a reader overlaps a writer: the writer stores one value in every
// field, one field at a time.
struct Record {
    static constexpr int Fields        = 8;
    volatile uint64_t    field[Fields] = {};
};

double threadCpuMs() {
  timespec ts = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}

TEST(SpinRwLock, ReadersAndWritersNeverSeeTornData) {
  SpinRwLock           l;
  Record               rec;
  std::atomic<bool>    stop{false};
  std::atomic<int64_t> reads{0}, torn{0}, concurrentWriters{0}, overlaps{0};

  std::vector<std::thread> threads;
  for(int r = 0; r < 4; ++r)
    threads.emplace_back([&] {
      while(!stop) {
        SharedLockGuard guard(l);
        if(concurrentWriters.load() != 0)
          ++overlaps;
        const uint64_t first = rec.field[0];
        for(int i = 1; i < Record::Fields; ++i)
          if(rec.field[i] != first)
            ++torn;
        ++reads;
      }
    });
  std::vector<std::thread> writers;
  for(int w = 0; w < 3; ++w)
    writers.emplace_back([&, w] {
      for(uint64_t n = 1; n <= 2000; ++n) {
        ExclusiveLockGuard guard(l);
        if(concurrentWriters.fetch_add(1) != 0)
          ++overlaps;
        for(int i = 0; i < Record::Fields; ++i)
          rec.field[i] = n * 10 + uint64_t(w);
        concurrentWriters.fetch_sub(1);
      }
    });
  for(auto& t : writers)
    t.join();
  stop = true;
  for(auto& t : threads)
    t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(l.state(), 0);
}

TEST(SpinRwLock, WriterIsNotStarvedByOverlappingReaders) {
  SpinRwLock        l;
  std::atomic<bool> stop{false};
  // Four readers whose holds overlap, so the word would rarely return to 0 on its own. Each
  // gives up after many holds, so that a starving writer fails the test instead of hanging it:
  // the writer must be done while every reader still reads.
  constexpr int            MaxHolds = 20000;
  std::atomic<int>         holding{0};
  std::atomic<int>         gaveUp{0};
  std::vector<std::thread> readers;
  for(int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      bool counted = false;
      int  holds   = 0;
      for(; !stop && holds < MaxHolds; ++holds) {
        SharedLockGuard guard(l);
        if(!counted) {
          counted = true;
          ++holding;
        }
        std::this_thread::sleep_for(1ms);
      }
      if(holds == MaxHolds)
        ++gaveUp;
    });
  // Every reader has held the lock once: their holds now overlap.
  ASSERT_TRUE(TestEnv::eventually([&] { return holding.load() == 4; }));

  for(int i = 0; i < 20; ++i) {
    ExclusiveLockGuard guard(l);
  }
  const int gaveUpBeforeTheWriter = gaveUp.load();
  stop                            = true;
  for(auto& t : readers)
    t.join();
  // Each acquisition waits for at most the holds in progress (about 1 ms each).
  EXPECT_EQ(gaveUpBeforeTheWriter, 0) << "the writer got in only once the readers stopped";
}

TEST(SpinRwLock, NestedReadDoesNotWaitForWaitingWriter) {
  SpinRwLock        l;
  std::atomic<bool> writerDone{false};
  l.lockShared();
  std::thread writer([&] {
    l.lock();
    writerDone = true;
    l.unlock();
  });
  ASSERT_TRUE(TestEnv::eventually([&] { return l.waitingWriters() == 1; })) << "the writer waits";
  ASSERT_FALSE(writerDone);

  // Same thread, second shared hold while the writer waits for the first one.
  std::atomic<bool> gotNested{false};
  std::thread       watchdog([&] {
    for(int i = 0; i < 200 && !gotNested; ++i)
      std::this_thread::sleep_for(10ms);
    if(!gotNested)
      l.unlockShared(); // unblock the writer so the test fails instead of hanging
  });
  l.lockShared();
  gotNested = true;
  watchdog.join();
  EXPECT_FALSE(writerDone);
  l.unlockShared();
  l.unlockShared();
  writer.join();
  EXPECT_TRUE(writerDone);
}

TEST(SpinRwLock, BlockedWriterSleepsInsteadOfSpinning) {
  SpinRwLock l;
  l.lockShared();
  std::promise<double> cpu;
  std::thread          writer([&] {
    const double before = threadCpuMs();
    l.lock();
    const double used = threadCpuMs() - before;
    l.unlock();
    cpu.set_value(used);
  });
  ASSERT_TRUE(TestEnv::eventually([&] { return l.sleepingWaiters() == 1; })) << "the writer sleeps";
  // Hold on while the writer's thread is measured; spinning would use nearly all of it.
  std::this_thread::sleep_for(300ms);
  l.unlockShared();
  writer.join();
  EXPECT_LT(cpu.get_future().get(), 60.0);
}

TEST(SpinRwLock, BlockedReaderWakesWhenWriterReleases) {
  SpinRwLock l;
  l.lock();
  auto reader = std::async(std::launch::async, [&] {
    SharedLockGuard guard(l);
    return true;
  });
  ASSERT_TRUE(TestEnv::eventually([&] { return l.sleepingWaiters() == 1; })) << "the reader sleeps";
  EXPECT_EQ(reader.wait_for(0ms), std::future_status::timeout);
  l.unlock();
  ASSERT_EQ(reader.wait_for(TestEnv::EventuallyDeadline), std::future_status::ready);
  EXPECT_TRUE(reader.get());
}

TEST(SpinRwLock, TryLockTakesOnlyAFreeLockAndNeverWaits) {
  struct Case {
      const char* held;
      void (*take)(SpinRwLock&);
      void (*release)(SpinRwLock&);
  };
  const Case cases[] = {
      {"a reader", [](SpinRwLock& l) { l.lockShared(); }, [](SpinRwLock& l) { l.unlockShared(); }},
      {"a writer", [](SpinRwLock& l) { l.lock(); }, [](SpinRwLock& l) { l.unlock(); }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.held);
    SpinRwLock l;
    // Held by another thread, as a worker holds a document for a whole job.
    std::promise<void> taken, release;
    std::thread        holder([&] {
      c.take(l);
      taken.set_value();
      release.get_future().wait();
      c.release(l);
    });
    taken.get_future().wait();
    const int32_t heldState = l.state();
    EXPECT_FALSE(l.tryLock());
    EXPECT_EQ(l.state(), heldState) << "a failed try leaves the hold as it was";
    EXPECT_EQ(l.waitingWriters(), 0) << "a failed try does not hold readers back";
    release.set_value();
    holder.join();

    ASSERT_TRUE(l.tryLock());
    EXPECT_EQ(l.state(), -1);
    // A reader waits for the hold taken by the try, as for any writer's.
    auto reader = std::async(std::launch::async, [&] {
      SharedLockGuard guard(l);
      return true;
    });
    ASSERT_TRUE(TestEnv::eventually([&] { return l.sleepingWaiters() == 1; })) << "the reader sleeps";
    l.unlock();
    ASSERT_EQ(reader.wait_for(TestEnv::EventuallyDeadline), std::future_status::ready);
    EXPECT_EQ(l.state(), 0);
  }
}

#ifndef NDEBUG
TEST(SpinRwLockDeathTest, ReentryByExclusiveHolderIsCaughtInDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        SpinRwLock l;
        l.lock();
        l.lockShared();
      },
      "exclusive holder");
}
#endif
