/*
 * Hands a shared GPU buffer from handle to handle and turns handle-relative writes into
 * buffer-relative ones, after checking them against the bytes the handle covers.
 */
#include "platform/gfx/videobuffer.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vbuffer.h"

#include <utility>

namespace Tempest::Detail {

VideoBuffer::VideoBuffer(std::shared_ptr<VBuffer> b, size_t bytes, size_t first)
  : impl(std::move(b)), bytes(bytes), first(first) {}

// Zeroing the source's range along with its pointer keeps a moved-from handle consistently empty.
VideoBuffer::VideoBuffer(VideoBuffer&& other) noexcept
  : impl(std::move(other.impl)), bytes(std::exchange(other.bytes, 0)), first(std::exchange(other.first, 0)) {}

VideoBuffer& VideoBuffer::operator=(VideoBuffer&& other) noexcept {
  impl  = std::move(other.impl);
  bytes = std::exchange(other.bytes, 0);
  first = std::exchange(other.first, 0);
  return *this;
}

VideoBuffer::~VideoBuffer() = default;

void VideoBuffer::update(const void* data, size_t offset, size_t size) {
  if(size == 0)
    return;
  if(impl == nullptr)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "update of an empty buffer");
  // A shared buffer holds other handles' bytes beyond this one's.
  if(offset > bytes || size > bytes - offset)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "buffer range out of bounds");
  // With first = 256, an offset of 16 lands on byte 272 of the shared buffer.
  impl->upload(data, first + offset, size);
}

}
