#include "platform/core/application.h"

#include "platform/core/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace Tempest {

namespace {

// State of the one event loop of the process: its timers, posted events and exit request.
struct LoopState {
    struct TimerEntry {
        Timer*   timer = nullptr;
        uint64_t due   = 0;
        uint64_t seq   = 0;
        // Its handler is running: a nested loop inside it must not fire it again.
        bool firing = false;
    };

    std::mutex                        lock;
    std::condition_variable           wake;
    std::map<uint64_t, TimerEntry>    timers;
    uint64_t                          lastTimerId = 0;
    uint64_t                          lastSeq     = 0;
    std::deque<std::function<void()>> posted;
    bool                              exitRequested = false;
    int                               exitCode      = 0;
    bool                              wakeRequested = false;
    const Clock*                      clock         = &SteadyClock::instance();
    Application*                      app           = nullptr;
    LoopClient*                       client        = nullptr;
    LoopWaiter*                       waiter        = nullptr;
    std::atomic<uint64_t>             turns{0};
    std::thread::id                   loopThread;
};

LoopState& loop() {
  static LoopState s;
  return s;
}

// Wakes whoever sleeps in the loop: the condition variable, and the native waiter if one is
// installed. Called without the lock held. The waiter is woken under the lock, so that once
// setLoopWaiter has replaced it no other thread is still inside it.
void notifyLoop(LoopState& s) {
  s.wake.notify_all();
  std::lock_guard<std::mutex> guard(s.lock);
  if(s.waiter != nullptr)
    s.waiter->wake();
}

}

Timer::Timer() = default;

Timer::~Timer() { stop(); }

void Timer::start(uint64_t ms) {
  auto& s = loop();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if(id == 0)
      id = ++s.lastTimerId;
    intervalMs        = ms;
    auto       it     = s.timers.find(id);
    const bool firing = it != s.timers.end() && it->second.firing;
    s.timers[id]      = {this, s.clock->nowMs() + ms, ++s.lastSeq, firing};
  }
  notifyLoop(s);
}

void Timer::stop() {
  if(id == 0)
    return;
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  s.timers.erase(id);
}

bool Timer::isRunning() const {
  if(id == 0)
    return false;
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.timers.count(id) != 0;
}

namespace {

// Timers started under another clock keep due times in that clock's milliseconds; restart
// their period on the clock now in use.
void rebaseTimers(LoopState& s) {
  const uint64_t now = s.clock->nowMs();
  for(auto& [id, t] : s.timers)
    t.due = now + t.timer->interval();
}

}

// An exit requested before the application exists is kept: a termination signal can arrive
// while start-up is still creating the device, and exec() must then end at once.
Application::Application(const Clock* c) : clock(c ? c : &SteadyClock::instance()) {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  s.clock      = clock;
  s.app        = this;
  s.loopThread = std::this_thread::get_id();
  rebaseTimers(s);
}

Application::~Application() {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  s.posted.clear();
  s.clock         = &SteadyClock::instance();
  s.app           = nullptr;
  s.exitRequested = false;
  s.exitCode      = 0;
  s.wakeRequested = false;
  s.loopThread    = {};
  rebaseTimers(s);
}

Application* Application::instance() {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.app;
}

bool Application::processEvents() {
  auto& s   = loop();
  bool  ran = false;
  ++s.turns;

  std::deque<std::function<void()>> events;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    events.swap(s.posted);
    s.wakeRequested = false;
  }
  for(auto& fn : events) {
    fn();
    ran = true;
  }

  std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> due; // due time, sequence, id
  uint64_t                                              now;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    now = s.clock->nowMs();
    for(auto& [id, t] : s.timers)
      if(t.due <= now && !t.firing)
        due.emplace_back(t.due, t.seq, id);
  }
  std::sort(due.begin(), due.end());

  for(auto& [when, seq, id] : due) {
    Timer* timer = nullptr;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      auto                        it = s.timers.find(id);
      // Stopped, deleted or restarted by an earlier listener in this turn, or firing in an
      // outer loop of this one.
      if(it == s.timers.end() || it->second.seq != seq || it->second.firing)
        continue;
      auto&    t    = it->second;
      uint64_t next = t.due + t.timer->interval();
      if(next <= now)
        next = now + std::max<uint64_t>(t.timer->interval(), 1);
      t.due    = next;
      t.firing = true;
      timer    = t.timer;
    }
    timer->timeout();
    ran = true;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      auto                        it = s.timers.find(id);
      if(it != s.timers.end()) {
        it->second.firing = false;
        // A handler that ran a nested loop for longer than the period does not fire at once again.
        const uint64_t after = s.clock->nowMs();
        if(it->second.due <= after && it->second.seq == seq)
          it->second.due = after + std::max<uint64_t>(it->second.timer->interval(), 1);
      }
    }
  }

  LoopClient* client;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    client = s.client;
  }
  if(client != nullptr)
    client->runTurn();
  return ran;
}

namespace {

// Waits until a turn has something to do or exit is requested. Called with the lock held.
void waitForWork(LoopState& s, std::unique_lock<std::mutex>& guard) {
  while(true) {
    if(s.exitRequested || s.wakeRequested || !s.posted.empty())
      return;
    if(s.client != nullptr && s.client->hasPendingWork())
      return;

    uint64_t next = UINT64_MAX;
    for(auto& [id, t] : s.timers)
      if(!t.firing)
        next = std::min(next, t.due);
    const uint64_t now = s.clock->nowMs();
    if(next <= now)
      return;

    if(s.waiter != nullptr && !s.clock->isManual()) {
      // The native waiter also watches the window system, whose events this loop cannot see:
      // every return runs one turn, which reads them.
      LoopWaiter* w = s.waiter;
      guard.unlock();
      w->wait(next == UINT64_MAX ? UINT64_MAX : next - now);
      guard.lock();
      return;
    }
    if(next == UINT64_MAX || s.clock->isManual()) {
      s.wake.wait(guard);
    } else {
      s.wake.wait_for(guard, std::chrono::milliseconds(next - now));
    }
  }
}

}

void Application::processEventsBlocking() {
  auto& s = loop();
  {
    std::unique_lock<std::mutex> guard(s.lock);
    waitForWork(s, guard);
    if(s.exitRequested)
      return;
  }
  processEvents();
}

int Application::exec() {
  auto& s = loop();
  while(true) {
    processEvents();
    std::unique_lock<std::mutex> guard(s.lock);
    waitForWork(s, guard);
    if(s.exitRequested)
      return s.exitCode;
  }
}

void Application::exit(int code) {
  auto& s = loop();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.exitRequested = true;
    s.exitCode      = code;
  }
  notifyLoop(s);
}

bool Application::isRunning() {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.app != nullptr && !s.exitRequested;
}

bool Application::isLoopThread() {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.app != nullptr && s.loopThread == std::this_thread::get_id();
}

void Application::wake() {
  auto& s = loop();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.wakeRequested = true;
  }
  notifyLoop(s);
}

void Application::setLoopClient(LoopClient* client) {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  s.client = client;
}

void Application::setLoopWaiter(LoopWaiter* waiter) {
  auto& s = loop();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.waiter = waiter;
  }
  // A loop asleep on the previous waiter (or the condition variable) picks up the new one.
  s.wake.notify_all();
}

uint64_t Application::turnCount() { return loop().turns.load(); }

void Application::post(std::function<void()> fn) {
  auto& s = loop();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.posted.push_back(std::move(fn));
  }
  notifyLoop(s);
}

uint64_t Application::tickCount() {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.clock->nowMs();
}

void Application::sleep(uint64_t ms) {
  auto&        s = loop();
  const Clock* clock;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    clock = s.clock;
    // Other threads sleep for real: only the loop thread may move a manual clock.
    if(s.app == nullptr || s.loopThread != std::this_thread::get_id())
      clock = &SteadyClock::instance();
  }
  clock->sleepFor(ms);
}

bool Application::isExitRequested() const {
  auto&                       s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.exitRequested;
}

}
