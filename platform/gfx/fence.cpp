/*
 * Waits for or polls one submission's progress value through its device; a fence without a device
 * or with value zero counts as finished, so neither waiting nor polling touches the device.
 */
#include "platform/gfx/fence.h"

#include "platform/gfx/vulkan/vdevice.h"

namespace Tempest {

void Fence::wait() const { wait("a fence wait"); }

void Fence::wait(std::string_view waiter) const {
  if(dev != nullptr && value != 0) {
    dev->fenceWaitCount.fetch_add(1, std::memory_order_relaxed);
    dev->wait(value, UINT64_MAX, waiter);
  }
}

bool Fence::wait(uint64_t timeoutNs) const {
  if(dev == nullptr || value == 0)
    return true;
  dev->fenceWaitCount.fetch_add(1, std::memory_order_relaxed);
  return dev->wait(value, timeoutNs);
}

bool Fence::isComplete() const { return dev == nullptr || value == 0 || dev->isComplete(value); }

}
