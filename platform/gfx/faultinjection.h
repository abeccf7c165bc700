#pragma once

#include "platform/gfx/device.h"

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

}
