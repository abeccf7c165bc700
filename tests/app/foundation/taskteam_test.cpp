#include "app/foundation/taskteam.h"
#include "tests/oneprocessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Sums [from, to) by halving it in tasks that add their halves as tasks, as a tree build does.
void addSum(TaskTeam& team, std::atomic<uint64_t>& sum, uint64_t from, uint64_t to) {
  if(to - from <= 16) {
    uint64_t s = 0;
    for(uint64_t i = from; i < to; ++i)
      s += i;
    sum += s;
    return;
  }
  const uint64_t middle = from + (to - from) / 2;
  team.add(middle - from, [&team, &sum, from, middle] { addSum(team, sum, from, middle); });
  team.add(to - middle, [&team, &sum, middle, to] { addSum(team, sum, middle, to); });
}

TEST(TaskTeam, RunsEveryTaskIncludingThoseAddedByTasks) {
  for(size_t threads : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(threads);
    TaskTeam team(threads);
    EXPECT_EQ(team.size(), std::max<size_t>(threads, 1));
    // Twice: a team runs any number of times.
    for(uint64_t n : {10000u, 777u}) {
      std::atomic<uint64_t> sum{0};
      team.add(n, [&] { addSum(team, sum, 0, n); });
      team.run();
      EXPECT_EQ(sum.load(), n * (n - 1) / 2);
    }
  }
}

TEST(TaskTeam, ATeamOfOneRunsTheHeaviestTaskFirstOnTheCallersThread) {
  TaskTeam                     team(1);
  std::vector<int>             order;
  std::vector<std::thread::id> ran;
  for(int w : {1, 5, 3, 5})
    team.add(uint64_t(w), [&, w] {
      order.push_back(w);
      ran.push_back(std::this_thread::get_id());
    });
  team.run();
  EXPECT_EQ(order, (std::vector<int>{5, 5, 3, 1}));
  for(const auto& id : ran)
    EXPECT_EQ(id, std::this_thread::get_id());
}

// Two tasks that each wait for the other to have started finish only when two threads run
// them at once.
TEST(TaskTeam, TasksRunAtTheSameTime) {
  TaskTeam                team(2);
  std::mutex              mutex;
  std::condition_variable changed;
  int                     started     = 0;
  bool                    metOther[2] = {false, false};
  for(int k = 0; k < 2; ++k)
    team.add(1, [&, k] {
      std::unique_lock<std::mutex> lock(mutex);
      ++started;
      changed.notify_all();
      metOther[k] = changed.wait_for(lock, 60s, [&] { return started == 2; });
    });
  team.run();
  EXPECT_TRUE(metOther[0] && metOther[1]);
}

TEST(TaskTeam, AFailingTaskDropsTheWaitingOnesAndItsErrorReachesTheCaller) {
  TaskTeam         team(1);
  std::atomic<int> ran{0};
  team.add(10, [&] {
    ++ran;
    throw std::runtime_error("task failed");
  });
  team.add(1, [&] { ++ran; });
  EXPECT_THROW(team.run(), std::runtime_error);
  EXPECT_EQ(ran.load(), 1);
  // The team is still of use.
  team.add(1, [&] { ++ran; });
  EXPECT_NO_THROW(team.run());
  EXPECT_EQ(ran.load(), 2);

  // With several threads, the tasks added before the failure that did not start are dropped
  // and run() returns once the running ones are done.
  TaskTeam four(4);
  for(int i = 0; i < 100; ++i)
    four.add(uint64_t(i), [i] {
      if(i == 99)
        throw std::runtime_error("first task failed");
    });
  EXPECT_THROW(four.run(), std::runtime_error);
}

TEST(TaskTeam, AvailableThreadsFollowTheAffinityAndTheLimit) {
  EXPECT_EQ(TaskTeam::availableThreads(1), 1u);
  EXPECT_EQ(TaskTeam::availableThreads(0), 1u);
  EXPECT_GE(TaskTeam::availableThreads(64), 1u);
  size_t onOneCpu = 0;
  std::thread([&] {
    ASSERT_TRUE(TestSupport::bindToOneProcessor());
    onOneCpu = TaskTeam::availableThreads(64);
  }).join();
  EXPECT_EQ(onOneCpu, 1u);
}

}
