/*
 * Forwards recording calls from the public encoder to the Vulkan command buffer, unwrapping the
 * handles on the way. startEncoding() begins the recording, and the encoder that holds the pointer
 * ends it when it is destroyed or assigned over. Moving an encoder passes that duty on, so one
 * recording is ended once. A moved-from encoder holds null and may only be destroyed or assigned
 * to, since the recording calls use the pointer without a test.
 */
#include "platform/gfx/commandbuffer.h"

#include "platform/core/errors.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkan/vcommandbuffer.h"
#include "platform/gfx/vulkan/vtexture.h"

#include <utility>

namespace Tempest {

namespace {

// Turns an empty handle into an InvalidArgument exception that carries the given text, instead of
// a null dereference.
template <class T>
T& checked(const std::shared_ptr<T>& p, const char* what) {
  if(p == nullptr)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), what);
  return *p;
}

}

CommandBuffer::~CommandBuffer() = default;

Encoder<CommandBuffer> CommandBuffer::startEncoding(Device&) {
  auto& c = checked(impl, "empty command buffer");
  c.begin();
  // The encoder gets a plain pointer and shares no ownership, so the command buffer must outlive
  // it.
  return Encoder<CommandBuffer>(&c);
}

Encoder<CommandBuffer>::Encoder(Encoder&& other) noexcept : impl(std::exchange(other.impl, nullptr)) {}

Encoder<CommandBuffer>& Encoder<CommandBuffer>::operator=(Encoder&& other) noexcept {
  // Without this test a self-move would end the recording here and then again in the destructor.
  if(this != &other) {
    // The recording held so far has to be ended before its pointer is overwritten, as nothing else
    // would end it.
    if(impl != nullptr)
      impl->end();
    impl = std::exchange(other.impl, nullptr);
  }
  return *this;
}

Encoder<CommandBuffer>::~Encoder() {
  if(impl != nullptr)
    impl->end();
}

uint64_t Encoder<CommandBuffer>::texelsRecorded() const { return impl->texelsRecorded(); }

void Encoder<CommandBuffer>::setFramebuffer(std::initializer_list<ColorTarget> rt) {
  // A null depth target tells the implementation that the pass has none.
  impl->setFramebuffer(rt, nullptr);
}

void Encoder<CommandBuffer>::setFramebuffer(std::initializer_list<ColorTarget> rt, const DepthTarget& zb) {
  impl->setFramebuffer(rt, &zb);
}

void Encoder<CommandBuffer>::setUniforms(const RenderPipeline& p, const DescriptorSet& d, const void* push,
                                         size_t size) {
  impl->bind(checked(p.impl, "empty render pipeline"), &checked(d.impl, "empty descriptor set"), push, size);
}

void Encoder<CommandBuffer>::setUniforms(const RenderPipeline& p, const void* push, size_t size) {
  impl->bind(checked(p.impl, "empty render pipeline"), nullptr, push, size);
}

void Encoder<CommandBuffer>::setUniforms(const ComputePipeline& p, const DescriptorSet& d, const void* push,
                                         size_t size) {
  // Checked separately because bind takes the shared pointer itself for compute, not an address as
  // for render pipelines. With both handles empty, the error therefore names the descriptor set.
  checked(d.impl, "empty descriptor set");
  impl->bind(checked(p.impl, "empty compute pipeline"), d.impl, push, size);
}

void Encoder<CommandBuffer>::setUniforms(const ComputePipeline& p, const void* push, size_t size) {
  impl->bind(checked(p.impl, "empty compute pipeline"), nullptr, push, size);
}

void Encoder<CommandBuffer>::setViewport(int x, int y, int w, int h) { impl->setViewport(x, y, w, h); }

void Encoder<CommandBuffer>::setScissor(int x, int y, int w, int h) { impl->setScissor(x, y, w, h); }

void Encoder<CommandBuffer>::setRenderArea(uint32_t fullW, uint32_t fullH, int x, int y, int w, int h) {
  impl->setRenderArea(fullW, fullH, x, y, w, h);
}

void Encoder<CommandBuffer>::setWindow(uint32_t fullW, uint32_t fullH, int x, int y, uint32_t w, uint32_t h) {
  impl->setWindow(fullW, fullH, x, y, w, h);
}

void Encoder<CommandBuffer>::implDraw(const Detail::VideoBuffer& vbo, size_t stride, size_t offset, size_t count) {
  // The range carries the handle's own start and length, because several handles may share one
  // buffer, as those filled by BufferPack do.
  impl->draw(Detail::BufferRange{vbo.impl.get(), vbo.first, vbo.bytes}, stride, offset, count);
}

void Encoder<CommandBuffer>::implDrawIndexed(const Detail::VideoBuffer& vbo, size_t stride,
                                             const Detail::VideoBuffer& ibo, size_t indexSize, size_t offset,
                                             size_t count) {
  impl->drawIndexed(Detail::BufferRange{vbo.impl.get(), vbo.first, vbo.bytes}, stride,
                    Detail::BufferRange{ibo.impl.get(), ibo.first, ibo.bytes}, indexSize, offset, count);
}

void Encoder<CommandBuffer>::dispatch(size_t x, size_t y, size_t z) { impl->dispatch(x, y, z); }

void Encoder<CommandBuffer>::dispatchThreads(size_t w, size_t h, size_t d) { impl->dispatchThreads(w, h, d); }

void Encoder<CommandBuffer>::generateMipmaps(Attachment& tex) {
  impl->generateMipmaps(checked(tex.tex.impl, "empty attachment"));
}

void Encoder<CommandBuffer>::copyRect(const Texture2d& src, int sx, int sy, Attachment& dst, int dx, int dy, uint32_t w,
                                      uint32_t h) {
  impl->copyRect(checked(src.impl, "empty texture"), sx, sy, checked(dst.tex.impl, "empty attachment"), dx, dy, w, h);
}

}
