#include "paint/import/importerwatchdog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

bool parseNumber(const char* text, unsigned long long& out) {
  if(text == nullptr || *text < '0' || *text > '9')
    return false;
  char* end = nullptr;
  errno     = 0;
  out       = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

// The resident bytes from /proc/self/statm, read again from its start; 0 when it cannot be read.
uint64_t residentBytes(int statm, uint64_t pageBytes) {
  char          text[128];
  const ssize_t n = ::pread(statm, text, sizeof(text) - 1, 0);
  if(n <= 0)
    return 0;
  text[n]                 = '\0';
  unsigned long long size = 0, resident = 0;
  if(std::sscanf(text, "%llu %llu", &size, &resident) != 2)
    return 0;
  return uint64_t(resident) * pageBytes;
}

[[noreturn]] void overCap(uint64_t cap) {
  // No allocation: the heap may be what ran out.
  char      line[128];
  const int n = std::snprintf(line, sizeof(line), "zorva-mesh-importer: over its memory cap of %llu MB\n",
                              static_cast<unsigned long long>(cap >> 20));
  [[maybe_unused]] const ssize_t w = ::write(2, line, size_t(n));
  ::_exit(ImporterWatchdog::OverCapExit);
}

}

bool ImporterWatchdog::parse(const char* memoryCap, const char* program, uint64_t& capOut, pid_t& programOut) {
  unsigned long long cap = 0, pid = 0;
  if(!parseNumber(memoryCap, cap) || !parseNumber(program, pid) || pid == 0 || pid > 0x7fffffffULL)
    return false;
  capOut     = cap;
  programOut = pid_t(pid);
  return true;
}

bool ImporterWatchdog::start(pid_t program, uint64_t memoryCap) {
  // The kernel ends the process with the thread that started it: a program killed with SIGKILL
  // runs no code of its own to end its children. The program may have ended already before the
  // request was made; the importer is then some other process's child.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if(::getppid() != program)
    ::_exit(ProgramGoneExit);
  const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if(statm < 0)
    return false;
  const uint64_t pageBytes = uint64_t(::sysconf(_SC_PAGESIZE));
  // It runs for as long as the process does, which ends by _exit, never by returning from main.
  std::thread([=] {
    const timespec period{0, PeriodMs * 1000000L};
    for(;;) {
      ::clock_nanosleep(CLOCK_MONOTONIC, 0, &period, nullptr);
      // The parent-death signal is the kernel's; this is its second line, for a parent whose end
      // the signal missed.
      if(::getppid() != program)
        ::_exit(ProgramGoneExit);
      if(residentBytes(statm, pageBytes) > memoryCap)
        overCap(memoryCap);
    }
  }).detach();
  return true;
}
