#include "platform/gfx/videobuffer.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vbuffer.h"

#include <utility>

namespace Tempest::Detail {

VideoBuffer::VideoBuffer(std::shared_ptr<VBuffer> b, size_t bytes) : impl(std::move(b)), bytes(bytes) {}

VideoBuffer::VideoBuffer(VideoBuffer&& other) noexcept
  : impl(std::move(other.impl)), bytes(std::exchange(other.bytes, 0)) {}

VideoBuffer& VideoBuffer::operator=(VideoBuffer&& other) noexcept {
  impl  = std::move(other.impl);
  bytes = std::exchange(other.bytes, 0);
  return *this;
}

VideoBuffer::~VideoBuffer() = default;

void VideoBuffer::update(const void* data, size_t offset, size_t size) {
  if(size == 0)
    return;
  if(impl == nullptr)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "update of an empty buffer");
  impl->upload(data, offset, size);
}

}
