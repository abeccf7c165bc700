#pragma once

#include <sched.h>

namespace TestSupport {

// Binds the calling thread to the first processor it may run on, so that code which sizes its
// thread count by the affinity sees one. False when the system refuses.
inline bool bindToOneProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if(::sched_getaffinity(0, sizeof(set), &set) != 0)
    return false;
  int cpu = 0;
  while(cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &set))
    ++cpu;
  if(cpu == CPU_SETSIZE)
    return false;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof(set), &set) == 0;
}

}
