#include "paint/import/importerwatchdog.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/time.h>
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

// What the timer's handler looks at. The handler is the process's one, for its whole life.
struct Watched {
    pid_t    program   = 0;
    bool     parent    = true; // the parent is looked at
    uint64_t cap       = 0;
    uint64_t pageBytes = 0;
    int      statm     = -1;
};
Watched watched;

// The second number of /proc/self/statm (resident pages), read again from its start, in bytes;
// 0 when it cannot be read. Async-signal-safe.
uint64_t residentBytes() {
  char          text[128];
  const ssize_t n = ::pread(watched.statm, text, sizeof(text), 0);
  ssize_t       i = 0;
  while(i < n && text[i] != ' ')
    ++i;
  uint64_t pages = 0;
  for(++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
    pages = pages * 10 + uint64_t(text[i] - '0');
  return pages * watched.pageBytes;
}

[[noreturn]] void overCap() {
  // Async-signal-safe: no formatting of the C library.
  char     line[96] = "zorva-mesh-importer: over its memory cap of ";
  size_t   n        = sizeof("zorva-mesh-importer: over its memory cap of ") - 1;
  char     digits[24];
  size_t   d  = 0;
  uint64_t mb = watched.cap >> 20;
  do
    digits[d++] = char('0' + mb % 10);
  while((mb /= 10) != 0);
  while(d > 0)
    line[n++] = digits[--d];
  for(const char c : {' ', 'M', 'B', '\n'})
    line[n++] = c;
  [[maybe_unused]] const ssize_t w = ::write(2, line, n);
  ::_exit(ImporterWatchdog::OverCapExit);
}

void look(int) {
  const int saved = errno;
  // The parent-death signal is the kernel's; this is its second line, for a parent whose end
  // the signal missed.
  if(watched.parent && ::getppid() != watched.program)
    ::_exit(ImporterWatchdog::ProgramGoneExit);
  if(residentBytes() > watched.cap)
    overCap();
  errno = saved;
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

bool ImporterWatchdog::start(pid_t program, uint64_t memoryCap, Guard guards) {
  // The kernel ends the process with the thread that started it: a program killed with SIGKILL
  // runs no code of its own to end its children. The program may have ended already before the
  // request was made; the importer is then some other process's child.
  if((guards & DeathSignal) != 0)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if(::getppid() != program)
    ::_exit(ProgramGoneExit);
  watched = {program, (guards & ParentCheck) != 0, memoryCap, uint64_t(::sysconf(_SC_PAGESIZE)),
             ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)};
  if(watched.statm < 0)
    return false;
  // A timer's signal, not a thread: a second thread takes every allocation of the mesh library
  // off the C library's single-thread path, which costs the read a tenth of its time. Calls
  // the signal interrupts are restarted.
  struct sigaction action = {};
  action.sa_handler       = look;
  action.sa_flags         = SA_RESTART;
  sigemptyset(&action.sa_mask);
  const itimerval every{{0, PeriodMs * 1000}, {0, PeriodMs * 1000}};
  // A signal mask is inherited across exec: a program that started the importer from a thread
  // that blocks SIGALRM would otherwise leave it unwatched.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  return ::sigaction(SIGALRM, &action, nullptr) == 0 && ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr) == 0 &&
         ::setitimer(ITIMER_REAL, &every, nullptr) == 0;
}
