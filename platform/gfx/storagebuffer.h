#pragma once

#include "platform/gfx/videobuffer.h"

namespace Tempest {

// A buffer that GPU programs read and write; read back with Device::readBytes.
class StorageBuffer : public Detail::VideoBuffer {
  public:
    StorageBuffer() = default;

    BufferHeap heap() const { return where; }

  private:
    StorageBuffer(std::shared_ptr<Detail::VBuffer> b, size_t bytes, BufferHeap h)
      : Detail::VideoBuffer(std::move(b), bytes), where(h) {}
    BufferHeap where = BufferHeap::Device;
    friend class Device;
};

}
