#pragma once

#include "platform/gfx/vulkan/vdevice.h"

#include <vulkan/vulkan.h>

namespace Tempest::Detail {

// One buffer with its own memory. Buffers of the host heaps stay mapped; buffers of the device
// heap are filled and read through staging copies, except for the first contents of one whose
// memory the host can map.
class VBuffer {
  public:
    VBuffer(VDevice& dev, VkDeviceSize size, VkBufferUsageFlags usage, MemoryHeap heap);
    ~VBuffer();

    VBuffer(const VBuffer&)            = delete;
    VBuffer& operator=(const VBuffer&) = delete;

    VDevice&                 dev;
    const VkDeviceSize       size;
    const MemoryHeap         heap;
    const VkBufferUsageFlags usage;
    VkBuffer                 buffer = VK_NULL_HANDLE;
    Allocation               mem;

    // Any heap: host heaps copy through the mapping, the device heap through a staging buffer.
    // Downloads wait for the work submitted before them.
    void upload(const void* src, VkDeviceSize offset, VkDeviceSize n);
    // The first contents of a buffer that no submission has used yet: device memory the host
    // can map is written directly, without a staging copy and a submission to wait for.
    void uploadFirst(const void* src, VkDeviceSize n);
    void download(void* dst, VkDeviceSize offset, VkDeviceSize n);
    void fillZero();

  private:
    void checkRange(VkDeviceSize offset, VkDeviceSize n) const;
    void readMapped(void* dst, VkDeviceSize offset, VkDeviceSize n) const;
};

}
