#pragma once

#include "platform/gfx/device.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Tempest {

// For tests of out-of-memory handling: makes the next `count` GPU memory allocations of the
// device fail as if the device were out of memory. The layer's recovery and error reporting run
// as they would for a real failure.
void injectAllocationFailures(Device& device, uint32_t count);

// For tests of small devices: lowers the largest uniform buffer the device reports (and allows).
void limitUniformBuffers(Device& device, size_t maxRange);
// For tests of device loss: from now on every query of the device's progress reports a lost
// device, as the driver does once the GPU has gone away.
void injectDeviceLoss(Device& device);

// For tests of a stuck queue: a wait without a time-out that lasts longer than `bound` is
// logged as long (by default after a minute).
void reportStuckWaitsAfter(Device& device, std::chrono::milliseconds bound);

// For tests of a queue that long work of another thread holds: a submission that waits until the
// test releases it from the host. Every submission made after it waits behind it on the one
// queue, as it would behind a long pass, and the device is not idle meanwhile. Destroying the hold
// releases it too; it must go before the device.
class QueueHold {
  public:
    explicit QueueHold(Device& device);
    ~QueueHold();
    QueueHold(const QueueHold&)            = delete;
    QueueHold& operator=(const QueueHold&) = delete;

    // Lets the held submission and everything queued behind it run; later calls do nothing.
    void release();
    bool isReleased() const;

  private:
    Device&           device;
    uint64_t          gate = 0; // a VkSemaphore
    std::atomic<bool> released{false};
};

}
