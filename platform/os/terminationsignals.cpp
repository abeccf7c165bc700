#include "platform/os/terminationsignals.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace Tempest {

namespace {

sigset_t terminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}

TerminationSignals::TerminationSignals(std::function<void(int)> fn) : onSignal(std::move(fn)) {
  const sigset_t set = terminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher = std::thread([this] { run(); });
}

TerminationSignals::~TerminationSignals() {
  stop = true;
  watcher.join();
  const sigset_t set = terminationSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationSignals::run() {
  const sigset_t set = terminationSet();
  // A short timeout bounds how long the destructor waits for this thread.
  const timespec timeout = {0, 50 * 1000 * 1000};
  while(!stop) {
    const int sig = sigtimedwait(&set, nullptr, &timeout);
    if(sig > 0)
      onSignal(sig);
  }
}

}
