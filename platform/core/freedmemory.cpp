#include "platform/core/freedmemory.h"

#include <malloc.h>

namespace Tempest {

bool returnFreedMemory() {
#if defined(__GLIBC__)
  return malloc_trim(0) != 0;
#else
  return false;
#endif
}

}
