/*
 * Creates a Vulkan buffer with its own memory and moves bytes between it and the host.
 * Persistently mapped memory is copied directly, with a flush after writes and an invalidate
 * before reads where it is not coherent. Other memory goes through a staging buffer and a one-shot
 * command buffer, whose barriers order the copy against earlier and later GPU work. Destruction is
 * handed to the device, so work already submitted can finish with the handles first.
 */
#include "platform/gfx/vulkan/vbuffer.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vkcheck.h"

#include <algorithm>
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

  // A constructor that throws never runs its destructor, so the handler destroys the buffer
  // itself. The throw after a failed bind lands there too, which is why that branch frees only the
  // memory.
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
  // The lambda captures the raw handles by value because this object is gone by the time the
  // device runs it.
  dev.retire([d = dev.device, b = buffer, m = mem.memory]() {
    vkDestroyBuffer(d, b, nullptr);
    vkFreeMemory(d, m, nullptr);
  });
  --dev.liveObjects;
}

void VBuffer::checkRange(VkDeviceSize offset, VkDeviceSize n) const {
  // Subtracting instead of adding keeps huge values from wrapping around. With size 256 and offset
  // 200, 56 bytes remain, so n = 100 throws; offset 256 with n = 0 passes.
  if(offset > size || n > size - offset)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "buffer range out of bounds");
}

void VBuffer::flushMapped() const {
  if(mem.coherent)
    return;
  // Flushing the whole allocation avoids having to round a partial range to the device's atom
  // size.
  VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, mem.memory, 0, VK_WHOLE_SIZE};
  vkCheck(vkFlushMappedMemoryRanges(dev.device, 1, &range), "vkFlushMappedMemoryRanges");
}

// `base` is the buffer offset that the start of `mapped` stands for: 0 for this buffer's own
// mapping, the lowest piece offset for a staging buffer.
void VBuffer::writeMapped(void* mapped, const std::vector<Piece>& pieces, VkDeviceSize base) const {
  for(const Piece& p : pieces)
    if(p.size != 0)
      std::memcpy(static_cast<uint8_t*>(mapped) + (p.offset - base), p.src, p.size);
}

void VBuffer::upload(const void* src, VkDeviceSize offset, VkDeviceSize n) {
  checkRange(offset, n);
  if(n == 0)
    return;
  if(mem.mapped != nullptr) {
    std::memcpy(static_cast<uint8_t*>(mem.mapped) + offset, src, n);
    flushMapped();
    return;
  }
  uploadThroughStaging({Piece{src, offset, n}});
}

// Copies one region running from the lowest to the highest byte of the pieces. Pieces at 64 (16
// bytes) and 128 (32 bytes) give first = 64 and end = 160, so 96 staging bytes written at 0 and
// 64. The gap between them is overwritten as well, so several pieces suit only a buffer whose
// contents do not matter yet; upload() passes a single one.
void VBuffer::uploadThroughStaging(const std::vector<Piece>& pieces) {
  VkDeviceSize first = size, end = 0;
  for(const Piece& p : pieces) {
    if(p.size == 0)
      continue;
    first = std::min(first, p.offset);
    end   = std::max(end, p.offset + p.size);
  }
  // A piece with bytes in it ends above 0, so this means that all were empty.
  if(end == 0)
    return;
  auto stage = dev.acquireStaging(end - first, MemoryHeap::Upload);
  writeMapped(stage->mem.mapped, pieces, first);
  stage->flushMapped();
  dev.runOneShot([&](VkCommandBuffer cmd) {
    // Work submitted earlier may still read or write the buffer: submission order alone does
    // not keep the copy from overtaking it.
    memoryBarrier(cmd);
    VkBufferCopy region = {0, first, end - first};
    vkCmdCopyBuffer(cmd, stage->buffer, buffer, 1, &region);
    memoryBarrier(cmd);
  });
  dev.releaseStaging(std::move(stage));
}

void VBuffer::uploadFirst(const void* src, VkDeviceSize n) { uploadFirst({Piece{src, 0, n}}); }

void VBuffer::uploadFirst(const std::vector<Piece>& pieces) {
  bool any = false;
  for(const Piece& p : pieces) {
    // All pieces are checked before the first byte is written, so a bad range leaves the buffer
    // untouched.
    checkRange(p.offset, p.size);
    any = any || p.size != 0;
  }
  if(!any)
    return;
  if(mem.mapped != nullptr) {
    writeMapped(mem.mapped, pieces, 0);
    flushMapped();
    return;
  }
  if(!mem.hostVisible) {
    uploadThroughStaging(pieces);
    return;
  }
  // Mapped only for this write: later uploads may meet submitted work that still reads the
  // buffer, so they keep the ordered staging copy. The submission that first uses the
  // buffer makes these host writes visible to the device.
  void* p = nullptr;
  vkCheck(vkMapMemory(dev.device, mem.memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
  writeMapped(p, pieces, 0);
  VkResult flushed = VK_SUCCESS;
  if(!mem.coherent) {
    VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, mem.memory, 0, VK_WHOLE_SIZE};
    flushed                   = vkFlushMappedMemoryRanges(dev.device, 1, &range);
  }
  // The result of the flush is checked only after unmapping, so a failure does not leave the
  // memory mapped.
  vkUnmapMemory(dev.device, mem.memory);
  vkCheck(flushed, "vkFlushMappedMemoryRanges");
}

void VBuffer::fillZero() {
  if(mem.mapped != nullptr) {
    std::memset(mem.mapped, 0, size);
    flushMapped();
    return;
  }
  dev.runOneShot([&](VkCommandBuffer cmd) {
    vkCmdFillBuffer(cmd, buffer, 0, VK_WHOLE_SIZE, 0);
    // Orders the fill before later commands that use the buffer.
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
    // Makes the copied bytes available to host reads, which the transfer alone does not do.
    hostReadBarrier(cmd);
  });
  stage->readMapped(dst, 0, n);
  dev.releaseStaging(std::move(stage));
}

void VBuffer::readMapped(void* dst, VkDeviceSize offset, VkDeviceSize n) const {
  // Without the invalidate, the host could read stale cache lines instead of what the GPU wrote.
  if(!mem.coherent) {
    VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, mem.memory, 0, VK_WHOLE_SIZE};
    vkCheck(vkInvalidateMappedMemoryRanges(dev.device, 1, &range), "vkInvalidateMappedMemoryRanges");
  }
  std::memcpy(dst, static_cast<const uint8_t*>(mem.mapped) + offset, n);
}

}
