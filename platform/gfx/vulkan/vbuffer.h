#pragma once

#include "platform/gfx/vulkan/vdevice.h"

#include <vulkan/vulkan.h>

#include <vector>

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

    // Bytes bound for one range of the buffer.
    struct Piece {
        const void*  src    = nullptr;
        VkDeviceSize offset = 0;
        VkDeviceSize size   = 0;
    };

    // Any heap: host heaps copy through the mapping, the device heap through a staging buffer.
    // Downloads wait for the work submitted before them.
    void upload(const void* src, VkDeviceSize offset, VkDeviceSize n);
    // The first contents of a buffer that no submission has used yet: device memory the host
    // can map is written directly, without a staging copy and a submission to wait for. The
    // pieces, in any order, are written with one mapping or one staging copy in all.
    void uploadFirst(const void* src, VkDeviceSize n);
    void uploadFirst(const std::vector<Piece>& pieces);
    void download(void* dst, VkDeviceSize offset, VkDeviceSize n);
    void fillZero();

  private:
    void checkRange(VkDeviceSize offset, VkDeviceSize n) const;
    // Makes host writes through the mapping visible to the device (nothing for coherent memory).
    void flushMapped() const;
    // Copies the pieces into this buffer's host mapping at their offsets, shifted by `base`.
    void writeMapped(void* mapped, const std::vector<Piece>& pieces, VkDeviceSize base) const;
    void uploadThroughStaging(const std::vector<Piece>& pieces);
    void readMapped(void* dst, VkDeviceSize offset, VkDeviceSize n) const;
};

}
