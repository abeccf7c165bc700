#pragma once

#include "platform/gfx/indexbuffer.h"
#include "platform/gfx/vertexbuffer.h"

#include <cstddef>
#include <vector>

namespace Tempest {

class Device;

// Vertex and index arrays placed side by side in one device buffer, so that geometry of many
// small parts costs one allocation, made and filled once, instead of two per part. Each array
// is added with the handle that is to cover it; upload() makes the buffer and points every
// handle at its own range, which draws, updates and size() then treat like a buffer of its own.
// The buffer is destroyed, like any other, once no handle covers it any more and the GPU has
// finished the work submitted before.
class BufferPack {
  public:
    // The array must stay unchanged, and the handle in place, until upload() returns.
    template <class T>
    void add(VertexBuffer<T>& handle, const std::vector<T>& data) {
      add(handle, data.data(), data.size() * sizeof(T));
    }
    template <class T>
    void add(IndexBuffer<T>& handle, const std::vector<T>& data) {
      add(handle, data.data(), data.size() * sizeof(T));
    }

    // Replaces every added handle: an empty array's handle becomes empty. Throws like the
    // device's other buffers (out of memory, a lost device), leaving the handles as they were.
    // The pack is empty afterwards.
    void upload(Device& device);

    // The bytes the buffer will take, padding included.
    size_t byteSize() const { return total; }

  private:
    // Where a range may start: whole vertex attributes and indices of any size.
    static constexpr size_t Alignment = 16;

    struct Entry {
        Detail::VideoBuffer* handle = nullptr;
        const void*          data   = nullptr;
        size_t               bytes  = 0;
        size_t               first  = 0;
    };
    void add(Detail::VideoBuffer& handle, const void* data, size_t bytes);

    std::vector<Entry> entries;
    size_t             total = 0;
};

}
