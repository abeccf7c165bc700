/*
 * Runs a thread that sleeps until arm() or the destructor wakes it, then waits for a deadline that
 * setStage() keeps moving. The flags, deadline and stage are shared under one mutex, and each
 * change is followed by a notification.
 */
#include "app/shutdownwatchdog.h"

#include "platform/core/log.h"

#include <cstdlib>

ShutdownWatchdog::ShutdownWatchdog(std::chrono::milliseconds bound, Ender ender)
  : bound(bound), end(ender ? std::move(ender) : Ender([](int c) { std::_Exit(c); })), thread([this] { run(); }) {}

ShutdownWatchdog::~ShutdownWatchdog() {
  {
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
  }
  wake.notify_all();
  // Joined with the mutex released, since run() must take it again to see finished.
  thread.join();
}

void ShutdownWatchdog::arm() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if(armed)
      return;
    armed    = true;
    deadline = std::chrono::steady_clock::now() + bound;
  }
  wake.notify_all();
}

void ShutdownWatchdog::setStage(std::string s) {
  {
    std::lock_guard<std::mutex> guard(lock);
    stage = std::move(s);
    if(armed)
      deadline = std::chrono::steady_clock::now() + bound;
  }
  wake.notify_all();
}

bool ShutdownWatchdog::isArmed() const {
  std::lock_guard<std::mutex> guard(lock);
  return armed;
}

void ShutdownWatchdog::run() {
  std::unique_lock<std::mutex> guard(lock);
  wake.wait(guard, [this] { return armed || finished; });
  if(finished)
    return;
  // A step reached meanwhile moves the deadline: wait again until it passes with no progress.
  while(!finished && std::chrono::steady_clock::now() < deadline)
    wake.wait_until(guard, deadline);
  if(finished)
    return;
  // Copied under the mutex, as the stage may change once it is released; logging and ending then
  // block no setStage() caller.
  const std::string stuck = stage;
  guard.unlock();
  Tempest::Log::e("shutdown: \"", stuck, "\" did not finish within ", bound.count(),
                  " ms - abandoned with the threads still running; exiting with code ", AbandonedExitCode);
  end(AbandonedExitCode);
}
