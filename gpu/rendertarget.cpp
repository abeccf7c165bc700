#include "gpu/rendertarget.h"

#include "gpu/rendertargetpool.h"

RenderTarget::RenderTarget(Tempest::Device& device, Tempest::TextureFormat format, uint32_t w, uint32_t h, bool mips)
  : att(std::make_shared<Tempest::Attachment>(RenderTargetPool::acquire(device, format, w, h, mips))) {}

RenderTarget::RenderTarget(Tempest::Device& device, Tempest::TextureFormat format, Size size, bool mips)
  : RenderTarget(device, format, size.w, size.h, mips) {}

RenderTarget::RenderTarget(Tempest::Device& device, const AttachmentFormats& formats, const PixelFormat& pf)
  : RenderTarget(device, pf.textureFormat(formats), uint32_t(pf.width), uint32_t(pf.height), false) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
  if(this != &other) {
    release();
    att = std::move(other.att);
  }
  return *this;
}

RenderTarget::~RenderTarget() { release(); }

void RenderTarget::release() {
  // Only the last owner hands the image to the pool. Two owners dropping it at once on two
  // threads may both see the other: the image is then destroyed instead of pooled, which the
  // device defers until the GPU is done with it.
  if(att != nullptr && att.use_count() == 1)
    RenderTargetPool::release(std::move(*att));
  att.reset();
}

Tempest::Attachment& RenderTarget::attachment() {
  static Tempest::Attachment none;
  return att ? *att : none;
}

const Tempest::Attachment& RenderTarget::attachment() const {
  static const Tempest::Attachment none;
  return att ? *att : none;
}

RenderTarget RenderTarget::share() const {
  RenderTarget other;
  if(!isEmpty())
    other.att = att;
  return other;
}
