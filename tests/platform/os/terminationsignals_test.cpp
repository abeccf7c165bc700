#include "platform/os/terminationsignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Tempest;
namespace fs = std::filesystem;

namespace {

std::set<std::string> threadIds() {
  std::set<std::string> ids;
  for(const auto& task : fs::directory_iterator("/proc/self/task"))
    ids.insert(task.path().filename().string());
  return ids;
}

// Times a thread gave up the processor of its own accord: each wake-up from a wait counts one.
long voluntarySwitches(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/status");
  for(std::string line; std::getline(in, line);)
    if(line.rfind("voluntary_ctxt_switches:", 0) == 0)
      return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

}

TEST(TerminationSignals, EachSignalReachesTheHandlerOnce) {
  for(const int sent : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sent);
    std::mutex              mutex;
    std::condition_variable arrived;
    std::vector<int>        received;
    {
      TerminationSignals signals([&](int sig) {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(sig);
        arrived.notify_all();
      });
      ASSERT_EQ(::kill(::getpid(), sent), 0);
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return !received.empty(); }));
    }
    EXPECT_EQ(received, std::vector<int>{sent});
  }
}

TEST(TerminationSignals, TheWatcherSleepsUntilWokenAndStopsWhenDestroyed) {
  const auto  before  = threadIds();
  auto        signals = std::make_unique<TerminationSignals>([](int) {});
  std::string watcher;
  for(const auto& id : threadIds())
    if(before.count(id) == 0)
      watcher = id;
  ASSERT_FALSE(watcher.empty());

  // A thread just started switches a few times on its way into its wait (the sanitizer's
  // start-up, a busy machine): measure once its count has held still for 100 ms. A polling
  // watcher never holds still, so it is measured after the 5 s bound and still fails.
  long       start    = voluntarySwitches(watcher);
  const auto settleBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while(std::chrono::steady_clock::now() < settleBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long now = voluntarySwitches(watcher);
    if(now == start)
      break;
    start = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long end = voluntarySwitches(watcher);
  ASSERT_GE(start, 0);
  // A watcher polling every 50 ms would have woken about ten times.
  EXPECT_LE(end - start, 2);

  // Destruction has to end a wait that has no timeout.
  signals.reset();
  EXPECT_EQ(threadIds(), before);
}
