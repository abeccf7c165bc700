#pragma once

#include "platform/gfx/videobuffer.h"

#include <cstdint>
#include <type_traits>

namespace Tempest {

// Indices of type T (16 or 32 bits unsigned) in device memory.
template <class T>
class IndexBuffer : public Detail::VideoBuffer {
    static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>, "indices are 16 or 32 bits");

  public:
    IndexBuffer() = default;

    size_t size() const { return bytes / sizeof(T); }

  private:
    using Detail::VideoBuffer::VideoBuffer;
    friend class Device;
};

}
