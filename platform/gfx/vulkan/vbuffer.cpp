#include "platform/gfx/vulkan/vbuffer.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vkcheck.h"

#include <cstring>

namespace Tempest::Detail {

VBuffer::VBuffer(VDevice& dev, VkDeviceSize size, VkBufferUsageFlags usage, MemoryHeap heap)
  : dev(dev), size(size), heap(heap), usage(usage) {
  VkBufferCreateInfo info = {};
  info.sType              = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size               = size;
  info.usage              = usage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  info.sharingMode        = VK_SHARING_MODE_EXCLUSIVE;
  vkCheck(vkCreateBuffer(dev.device, &info, nullptr, &buffer), "vkCreateBuffer");

  try {
    VkMemoryRequirements req = {};
    vkGetBufferMemoryRequirements(dev.device, buffer, &req);
    mem              = dev.allocate(req, heap);
    const VkResult r = vkBindBufferMemory(dev.device, buffer, mem.memory, 0);
    if(r != VK_SUCCESS) {
      dev.free(mem);
      throwVkError(r, "vkBindBufferMemory");
    }
  } catch(...) {
    vkDestroyBuffer(dev.device, buffer, nullptr);
    throw;
  }
  ++dev.liveObjects;
}

VBuffer::~VBuffer() {
  dev.retire([d = dev.device, b = buffer, m = mem.memory]() {
    vkDestroyBuffer(d, b, nullptr);
    vkFreeMemory(d, m, nullptr);
  });
  --dev.liveObjects;
}

void VBuffer::checkRange(VkDeviceSize offset, VkDeviceSize n) const {
  if(offset > size || n > size - offset)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "buffer range out of bounds");
}

void VBuffer::upload(const void* src, VkDeviceSize offset, VkDeviceSize n) {
  checkRange(offset, n);
  if(n == 0)
    return;
  if(mem.mapped != nullptr) {
    std::memcpy(static_cast<uint8_t*>(mem.mapped) + offset, src, n);
    if(!mem.coherent) {
      VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, mem.memory, 0, VK_WHOLE_SIZE};
      vkCheck(vkFlushMappedMemoryRanges(dev.device, 1, &range), "vkFlushMappedMemoryRanges");
    }
    return;
  }
  auto stage = dev.acquireStaging(n, MemoryHeap::Upload);
  stage->upload(src, 0, n);
  dev.runOneShot([&](VkCommandBuffer cmd) {
    // Work submitted earlier may still read or write the buffer: submission order alone does
    // not keep the copy from overtaking it.
    memoryBarrier(cmd);
    VkBufferCopy region = {0, offset, n};
    vkCmdCopyBuffer(cmd, stage->buffer, buffer, 1, &region);
    memoryBarrier(cmd);
  });
  dev.releaseStaging(std::move(stage));
}

void VBuffer::uploadFirst(const void* src, VkDeviceSize n) {
  if(mem.mapped != nullptr || !mem.hostVisible) {
    upload(src, 0, n);
    return;
  }
  checkRange(0, n);
  if(n == 0)
    return;
  // Mapped only for this write: later uploads may meet submitted work that still reads the
  // buffer, so they keep the ordered staging copy. The submission that first uses the
  // buffer makes these host writes visible to the device.
  void* p = nullptr;
  vkCheck(vkMapMemory(dev.device, mem.memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
  std::memcpy(p, src, n);
  VkResult flushed = VK_SUCCESS;
  if(!mem.coherent) {
    VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, mem.memory, 0, VK_WHOLE_SIZE};
    flushed                   = vkFlushMappedMemoryRanges(dev.device, 1, &range);
  }
  vkUnmapMemory(dev.device, mem.memory);
  vkCheck(flushed, "vkFlushMappedMemoryRanges");
}

void VBuffer::fillZero() {
  if(mem.mapped != nullptr) {
    std::memset(mem.mapped, 0, size);
    if(!mem.coherent) {
      VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, mem.memory, 0, VK_WHOLE_SIZE};
      vkCheck(vkFlushMappedMemoryRanges(dev.device, 1, &range), "vkFlushMappedMemoryRanges");
    }
    return;
  }
  dev.runOneShot([&](VkCommandBuffer cmd) {
    vkCmdFillBuffer(cmd, buffer, 0, VK_WHOLE_SIZE, 0);
    memoryBarrier(cmd);
  });
}

void VBuffer::download(void* dst, VkDeviceSize offset, VkDeviceSize n) {
  checkRange(offset, n);
  if(n == 0)
    return;
  if(mem.mapped != nullptr) {
    // Reading through the mapping would not wait for the GPU the way the staging copy of the
    // device heap does (it runs after everything submitted before it), so wait here: both heaps
    // then read what the work submitted so far has written.
    dev.waitSubmitted();
    readMapped(dst, offset, n);
    return;
  }
  auto stage = dev.acquireStaging(n, MemoryHeap::Readback);
  dev.runOneShot([&](VkCommandBuffer cmd) {
    memoryBarrier(cmd);
    VkBufferCopy region = {offset, 0, n};
    vkCmdCopyBuffer(cmd, buffer, stage->buffer, 1, &region);
    hostReadBarrier(cmd);
  });
  stage->readMapped(dst, 0, n);
  dev.releaseStaging(std::move(stage));
}

void VBuffer::readMapped(void* dst, VkDeviceSize offset, VkDeviceSize n) const {
  if(!mem.coherent) {
    VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, mem.memory, 0, VK_WHOLE_SIZE};
    vkCheck(vkInvalidateMappedMemoryRanges(dev.device, 1, &range), "vkInvalidateMappedMemoryRanges");
  }
  std::memcpy(dst, static_cast<const uint8_t*>(mem.mapped) + offset, n);
}

}
