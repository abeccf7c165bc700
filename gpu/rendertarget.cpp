#include "gpu/rendertarget.h"

#include "gpu/rendertargetpool.h"

RenderTarget::RenderTarget(Tempest::Device& device, Tempest::TextureFormat format, uint32_t w, uint32_t h, bool mips)
  : att(RenderTargetPool::acquire(device, format, w, h, mips)) {}

RenderTarget::RenderTarget(Tempest::Device& device, Tempest::TextureFormat format, Size size, bool mips)
  : RenderTarget(device, format, size.w, size.h, mips) {}

RenderTarget::RenderTarget(Tempest::Device& device, const AttachmentFormats& formats, const PixelFormat& pf)
  : RenderTarget(device, pf.textureFormat(formats), uint32_t(pf.width), uint32_t(pf.height), false) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
  if(this != &other) {
    RenderTargetPool::release(std::move(att));
    att = std::move(other.att);
  }
  return *this;
}

RenderTarget::~RenderTarget() { RenderTargetPool::release(std::move(att)); }
