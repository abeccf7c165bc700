#pragma once

#include "platform/gfx/videobuffer.h"

namespace Tempest {

// Parameters of type T in upload memory, updated in place. The program must not update a
// buffer that a submission still in flight reads (keep one buffer per frame in flight).
template <class T>
class UniformBuffer : public Detail::VideoBuffer {
  public:
    UniformBuffer() = default;

    void update(const T& value) { Detail::VideoBuffer::update(&value, 0, sizeof(T)); }
    using Detail::VideoBuffer::update;

  private:
    using Detail::VideoBuffer::VideoBuffer;
    friend class Device;
};

}
