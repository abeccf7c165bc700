#pragma once

#include "platform/gfx/videobuffer.h"

namespace Tempest {

// Vertices of type T in device memory; the vertex stride is sizeof(T).
template <class T>
class VertexBuffer : public Detail::VideoBuffer {
  public:
    VertexBuffer() = default;

    size_t size() const { return bytes / sizeof(T); }

  private:
    using Detail::VideoBuffer::VideoBuffer;
    friend class Device;
};

}
