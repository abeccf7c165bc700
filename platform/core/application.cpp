#include "platform/core/application.h"

#include "platform/core/timer.h"

#include <algorithm>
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
  };

  std::mutex                        lock;
  std::condition_variable           wake;
  std::map<uint64_t, TimerEntry>    timers;
  uint64_t                          lastTimerId = 0;
  uint64_t                          lastSeq     = 0;
  std::deque<std::function<void()>> posted;
  bool                              exitRequested = false;
  int                               exitCode      = 0;
  const Clock*                      clock         = &SteadyClock::instance();
  Application*                      app           = nullptr;
};

LoopState& loop() {
  static LoopState s;
  return s;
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
    intervalMs = ms;
    s.timers[id] = {this, s.clock->nowMs() + ms, ++s.lastSeq};
  }
  s.wake.notify_all();
}

void Timer::stop() {
  if(id == 0)
    return;
  auto& s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  s.timers.erase(id);
}

bool Timer::isRunning() const {
  if(id == 0)
    return false;
  auto& s = loop();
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
  auto& s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  s.clock = clock;
  s.app   = this;
  rebaseTimers(s);
}

Application::~Application() {
  auto& s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  s.posted.clear();
  s.clock         = &SteadyClock::instance();
  s.app           = nullptr;
  s.exitRequested = false;
  s.exitCode      = 0;
  rebaseTimers(s);
}

Application* Application::instance() {
  auto& s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.app;
}

bool Application::processEvents() {
  auto& s   = loop();
  bool  ran = false;

  std::deque<std::function<void()>> events;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    events.swap(s.posted);
  }
  for(auto& fn : events) {
    fn();
    ran = true;
  }

  std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> due; // due time, sequence, id
  uint64_t now;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    now = s.clock->nowMs();
    for(auto& [id, t] : s.timers)
      if(t.due <= now)
        due.emplace_back(t.due, t.seq, id);
  }
  std::sort(due.begin(), due.end());

  for(auto& [when, seq, id] : due) {
    Timer* timer = nullptr;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      auto it = s.timers.find(id);
      // Stopped, deleted or restarted by an earlier listener in this turn.
      if(it == s.timers.end() || it->second.seq != seq)
        continue;
      auto& t   = it->second;
      uint64_t next = t.due + t.timer->interval();
      if(next <= now)
        next = now + std::max<uint64_t>(t.timer->interval(), 1);
      t.due = next;
      timer = t.timer;
    }
    timer->timeout();
    ran = true;
  }
  return ran;
}

int Application::exec() {
  auto& s = loop();
  while(true) {
    processEvents();

    std::unique_lock<std::mutex> guard(s.lock);
    if(s.exitRequested)
      break;
    if(!s.posted.empty())
      continue;

    uint64_t next = UINT64_MAX;
    for(auto& [id, t] : s.timers)
      next = std::min(next, t.due);
    const uint64_t now = s.clock->nowMs();
    if(next <= now)
      continue;

    if(next == UINT64_MAX || s.clock->isManual()) {
      s.wake.wait(guard);
    } else {
      s.wake.wait_for(guard, std::chrono::milliseconds(next - now));
    }
    if(s.exitRequested)
      break;
  }

  std::lock_guard<std::mutex> guard(s.lock);
  s.exitRequested = false;
  return s.exitCode;
}

void Application::exit(int code) {
  auto& s = loop();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.exitRequested = true;
    s.exitCode      = code;
  }
  s.wake.notify_all();
}

void Application::post(std::function<void()> fn) {
  auto& s = loop();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.posted.push_back(std::move(fn));
  }
  s.wake.notify_all();
}

uint64_t Application::tickCount() {
  auto& s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.clock->nowMs();
}

void Application::sleep(uint64_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Application::isExitRequested() const {
  auto& s = loop();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.exitRequested;
}

}
