/*
 * Forwards resource bindings to the set behind the handle, after a check that throws
 * InvalidArgument when the handle is empty.
 */
#include "platform/gfx/descriptorset.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vbuffer.h"
#include "platform/gfx/vulkan/vdescriptorset.h"

namespace Tempest {

namespace {

Detail::VDescriptorSet& checked(const std::shared_ptr<Detail::VDescriptorSet>& s) {
  if(s == nullptr)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "empty descriptor set");
  return *s;
}

}

DescriptorSet::~DescriptorSet() = default;

void DescriptorSet::set(size_t binding, const Texture2d& tex, const Sampler& smp) {
  checked(impl).setTexture(uint32_t(binding), tex.impl, smp);
}

void DescriptorSet::set(size_t binding, const StorageBuffer& buf) { setBuffer(binding, buf); }

void DescriptorSet::setBuffer(size_t binding, const Detail::VideoBuffer& buf) {
  // Passes the buffer's own start and length along, so a handle covering part of a larger buffer
  // binds just that range.
  checked(impl).setBuffer(uint32_t(binding), buf.impl, buf.first, buf.bytes);
}

}
