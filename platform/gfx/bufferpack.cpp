/*
 * Packs many arrays into one device buffer in two steps: add() only assigns each array its range
 * and notes the pointers, and upload() creates the buffer, fills it and then shares it among the
 * handles.
 */
#include "platform/gfx/bufferpack.h"

#include "platform/gfx/device.h"
#include "platform/gfx/vulkan/vbuffer.h"

#include <memory>

namespace Tempest {

void BufferPack::add(Detail::VideoBuffer& handle, const void* data, size_t bytes) {
  Entry e{&handle, data, bytes, 0};
  if(bytes != 0) {
    // Rounds up to the next multiple of 16: after a first array of 20 bytes, the second starts at
    // 32.
    e.first = (total + Alignment - 1) / Alignment * Alignment;
    total   = e.first + bytes;
  }
  entries.push_back(e);
}

void BufferPack::upload(Device& device) {
  // Stays null when all the arrays are empty; otherwise each handle of a non-empty array shares
  // ownership of it.
  std::shared_ptr<Detail::VBuffer> buffer;
  if(total != 0) {
    buffer = std::make_shared<Detail::VBuffer>(device.vdevice(), VkDeviceSize(total),
                                               VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                                               Detail::MemoryHeap::Device);
    std::vector<Detail::VBuffer::Piece> pieces;
    pieces.reserve(entries.size());
    for(const Entry& e : entries)
      pieces.push_back(Detail::VBuffer::Piece{e.data, e.first, e.bytes});
    buffer->uploadFirst(pieces);
  }
  // Nothing below throws: the handles change all together or not at all.
  for(const Entry& e : entries)
    *e.handle = e.bytes != 0 ? Detail::VideoBuffer(buffer, e.bytes, e.first) : Detail::VideoBuffer();
  entries.clear();
  total = 0;
}

}
