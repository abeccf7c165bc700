#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tempest {

class Device;
class DescriptorSet;
class BufferPack;
template <class>
class Encoder;

// Where a buffer's memory lives.
enum class BufferHeap : uint8_t {
  Device   = 0, // GPU-local; filled and read through staging copies
  Upload   = 1, // host-visible and mapped: updated in place by the host
  Readback = 2, // host-visible and cached: written by the GPU, read by the host
};

namespace Detail {

class VBuffer;

// The common part of the typed buffer handles: one GPU buffer, or one range of a buffer that
// several handles share (BufferPack), move-only. The buffer is destroyed once the GPU has
// finished every submission made before the last handle over it was dropped.
class VideoBuffer {
  public:
    VideoBuffer() = default;
    VideoBuffer(VideoBuffer&& other) noexcept;
    VideoBuffer& operator=(VideoBuffer&& other) noexcept;
    VideoBuffer(const VideoBuffer&)            = delete;
    VideoBuffer& operator=(const VideoBuffer&) = delete;
    ~VideoBuffer();

    bool   isEmpty() const { return impl == nullptr; }
    size_t byteSize() const { return bytes; }

    // Writes into the buffer: in place for the host heaps, through a staging copy (which
    // waits for the GPU) for the device heap. The range must lie inside the handle's bytes.
    void update(const void* data, size_t offset, size_t size);

  protected:
    VideoBuffer(std::shared_ptr<VBuffer> b, size_t bytes, size_t first = 0);

    std::shared_ptr<VBuffer> impl;
    size_t                   bytes = 0;
    size_t                   first = 0; // where the handle's bytes start in the buffer

    friend class ::Tempest::Device;
    friend class ::Tempest::DescriptorSet;
    friend class ::Tempest::BufferPack;
    template <class>
    friend class ::Tempest::Encoder;
};

}
}
