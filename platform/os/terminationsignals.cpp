/*
 * Turns pending termination signals into callback calls by reading them from a signalfd on a
 * watcher thread. That thread polls the signalfd together with an eventfd, so one wait without a
 * timeout covers both a signal and shutdown. The callback runs on the watcher thread, one signal
 * at a time.
 */
#include "platform/os/terminationsignals.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace Tempest {

namespace {

sigset_t terminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

int checked(int fd, const char* what) {
  if(fd < 0)
    throw std::system_error(errno, std::generic_category(), what);
  return fd;
}

}

TerminationSignals::TerminationSignals(std::function<void(int)> fn) : onSignal(std::move(fn)) {
  const sigset_t set = terminationSet();
  // Blocking comes first: a signalfd reports only signals that are not delivered the ordinary way,
  // and the watcher inherits this mask.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    signals = checked(signalfd(-1, &set, SFD_CLOEXEC), "signalfd");
    wake    = checked(eventfd(0, EFD_CLOEXEC), "eventfd");
    watcher = std::thread([this] { run(); });
  } catch(...) {
    closeDescriptors();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    throw;
  }
}

TerminationSignals::~TerminationSignals() {
  const uint64_t one = 1;
  // The watcher sleeps without a timeout: the event descriptor is what ends its wait.
  while(::write(wake, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
  // Joined before the descriptors are closed, because run() still polls them until it returns.
  watcher.join();
  closeDescriptors();
  const sigset_t set = terminationSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationSignals::closeDescriptors() {
  if(signals >= 0)
    ::close(signals);
  if(wake >= 0)
    ::close(wake);
  signals = wake = -1;
}

void TerminationSignals::run() {
  pollfd fds[2] = {{signals, POLLIN, 0}, {wake, POLLIN, 0}};
  for(;;) {
    if(::poll(fds, 2, -1) < 0) {
      if(errno == EINTR)
        continue;
      return;
    }
    // Shutdown is tested before the signal, so no callback starts once the wake-up is seen.
    if(fds[1].revents != 0)
      return;
    signalfd_siginfo info = {};
    if(fds[0].revents != 0 && ::read(signals, &info, sizeof(info)) == ssize_t(sizeof(info)))
      onSignal(int(info.ssi_signo));
  }
}

}
