/*
 * Shares weighted tasks between the calling thread and its helpers through one heap guarded by
 * `mutex`. add() pushes entries, run() lets the workers in and drains the heap beside them, and
 * both loops go through runOne(), which gives up the lock while a task executes. `unfinished`
 * counts waiting and running tasks together, so run() ends only when it reaches zero.
 */
#include "app/foundation/taskteam.h"

#include <algorithm>
#include <sched.h>
#include <system_error>

TaskTeam::TaskTeam(size_t threads) {
  const size_t others = threads > 1 ? threads - 1 : 0;
  workers.reserve(others);
  try {
    for(size_t i = 0; i < others; ++i)
      workers.emplace_back([this] { workerLoop(); });
  } catch(const std::system_error&) {
    // The system would not start another thread: the team works with those it has.
  }
}

TaskTeam::~TaskTeam() {
  {
    // Set under the mutex: a worker between testing its condition and falling asleep would
    // otherwise miss the notification, and join() would hang.
    std::lock_guard<std::mutex> guard(mutex);
    stopping = true;
  }
  changed.notify_all();
  for(std::thread& t : workers)
    t.join();
}

size_t TaskTeam::availableThreads(size_t limit) {
  cpu_set_t set;
  CPU_ZERO(&set);
  size_t count = 1;
  if(::sched_getaffinity(0, sizeof(set), &set) == 0)
    count = size_t(CPU_COUNT(&set));
  else
    count = std::max<size_t>(std::thread::hardware_concurrency(), 1);
  return std::clamp<size_t>(count, 1, std::max<size_t>(limit, 1));
}

void TaskTeam::add(uint64_t weight, Task task) {
  {
    std::lock_guard<std::mutex> guard(mutex);
    if(failure)
      return; // the run is being abandoned
    waiting.push_back(Entry{weight, added++, std::move(task)});
    std::push_heap(waiting.begin(), waiting.end());
    ++unfinished;
  }
  changed.notify_one();
}

void TaskTeam::run() {
  std::unique_lock<std::mutex> lock(mutex);
  running = true;
  // Workers leave the heap alone until `running` is true, so tasks added earlier need this second
  // wake-up.
  changed.notify_all();
  while(unfinished > 0) {
    if(!waiting.empty())
      runOne(lock);
    else
      changed.wait(lock, [this] { return unfinished == 0 || !waiting.empty(); });
  }
  running = false;
  if(failure) {
    std::exception_ptr thrown = std::move(failure);
    failure                   = nullptr;
    std::rethrow_exception(thrown);
  }
}

void TaskTeam::workerLoop() {
  std::unique_lock<std::mutex> lock(mutex);
  for(;;) {
    changed.wait(lock, [this] { return stopping || (running && !waiting.empty()); });
    if(stopping)
      return;
    runOne(lock);
  }
}

void TaskTeam::runOne(std::unique_lock<std::mutex>& lock) {
  std::pop_heap(waiting.begin(), waiting.end());
  Task task = std::move(waiting.back().task);
  waiting.pop_back();
  lock.unlock();
  std::exception_ptr thrown;
  try {
    task();
  } catch(...) {
    thrown = std::current_exception();
  }
  task = nullptr; // what it holds goes before the lock is taken again
  lock.lock();
  // Only the first exception is kept. Waiting entries leave the count but this task stays in it:
  // with 5 unfinished and 3 waiting, 2 remain, and the decrement below makes 1.
  if(thrown && !failure) {
    failure = thrown;
    unfinished -= waiting.size();
    waiting.clear();
  }
  if(--unfinished == 0)
    changed.notify_all();
}
