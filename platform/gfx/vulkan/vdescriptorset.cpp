/*
 * Allocates a Vulkan descriptor set and points its bindings at textures and buffers. Construction
 * adds up the descriptors the layout asks for, makes a pool of that size and takes the set from
 * it. A setter looks its binding up in the layout, checks the resource against the descriptor
 * type, writes the descriptor, then stores a reference to the resource under the binding number.
 * Destruction hands the pool and those references to the device together, so they last until
 * submitted work has finished with them.
 */
#include "platform/gfx/vulkan/vdescriptorset.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vbuffer.h"
#include "platform/gfx/vulkan/vkcheck.h"
#include "platform/gfx/vulkan/vtexture.h"

#include <algorithm>
#include <string>

namespace Tempest::Detail {

namespace {

[[noreturn]] void invalid(const std::string& what) {
  throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), what);
}

}

// The live object count goes up on the paths that finish construction, because a constructor that
// throws runs no destructor to lower it again.
VDescriptorSet::VDescriptorSet(VDevice& dev, std::shared_ptr<VPipelineLayout> l) : dev(dev), layout(std::move(l)) {
  // A layout without bindings leaves pool and set null, which the destructor tests before it
  // retires the pool.
  if(layout->bindings.empty()) {
    ++dev.liveObjects;
    return;
  }
  std::vector<VkDescriptorPoolSize> sizes;
  for(auto& b : layout->bindings) {
    // Sizes are merged by type: two sampled images and one uniform buffer, each of count 1, give
    // two entries with counts 2 and 1.
    auto it = std::find_if(sizes.begin(), sizes.end(), [&](const VkDescriptorPoolSize& s) { return s.type == b.type; });
    if(it == sizes.end())
      sizes.push_back({b.type, b.count});
    else
      it->descriptorCount += b.count;
  }
  VkDescriptorPoolCreateInfo pinfo = {};
  pinfo.sType                      = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pinfo.maxSets                    = 1;
  pinfo.poolSizeCount              = uint32_t(sizes.size());
  pinfo.pPoolSizes                 = sizes.data();
  vkCheck(vkCreateDescriptorPool(dev.device, &pinfo, nullptr, &pool), "vkCreateDescriptorPool");

  VkDescriptorSetAllocateInfo ainfo = {};
  ainfo.sType                       = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ainfo.descriptorPool              = pool;
  ainfo.descriptorSetCount          = 1;
  ainfo.pSetLayouts                 = &layout->setLayout;
  const VkResult r                  = vkAllocateDescriptorSets(dev.device, &ainfo, &set);
  if(r != VK_SUCCESS) {
    vkDestroyDescriptorPool(dev.device, pool, nullptr);
    throwVkError(r, "vkAllocateDescriptorSets");
  }
  ++dev.liveObjects;
}

VDescriptorSet::~VDescriptorSet() {
  // The callback owns the bound objects, so they are let go no earlier than the pool. Destroying
  // the pool frees its set as well.
  if(pool != VK_NULL_HANDLE)
    dev.retire([d = dev.device, p = pool, keep = std::move(bound)]() { vkDestroyDescriptorPool(d, p, nullptr); });
  --dev.liveObjects;
}

// Throws for a number the layout lacks. The returned reference points into the layout, which this
// set holds.
const VPipelineLayout::Binding& VDescriptorSet::binding(uint32_t b) const {
  const auto* x = layout->find(b);
  if(x == nullptr)
    invalid("the pipeline has no binding " + std::to_string(b));
  return *x;
}

// The caller passes the one info that matches lb.type and null for the other. The pool has no
// update-after-bind flag, so pending commands must not be using the set when this runs.
void VDescriptorSet::write(const VPipelineLayout::Binding& lb, const VkDescriptorImageInfo* img,
                           const VkDescriptorBufferInfo* buf) {
  VkWriteDescriptorSet w = {};
  w.sType                = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  w.dstSet               = set;
  w.dstBinding           = lb.binding;
  w.descriptorCount      = 1;
  w.descriptorType       = lb.type;
  w.pImageInfo           = img;
  w.pBufferInfo          = buf;
  vkUpdateDescriptorSets(dev.device, 1, &w, 0, nullptr);
}

// Keeps one reference per binding: a second object for the same number replaces the first.
void VDescriptorSet::keep(uint32_t binding, std::shared_ptr<void> obj) {
  for(auto& b : bound)
    if(b.first == binding) {
      b.second = std::move(obj);
      return;
    }
  bound.emplace_back(binding, std::move(obj));
}

void VDescriptorSet::setTexture(uint32_t b, const std::shared_ptr<VTexture>& tex, const Sampler& smp) {
  const auto& lb = binding(b);
  if(tex == nullptr)
    invalid("empty texture bound at " + std::to_string(b));
  if(tex->kind == TextureKind::Depth)
    invalid("a depth buffer cannot be bound at " + std::to_string(b));

  VkDescriptorImageInfo img = {};
  switch(lb.type) {
  case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
    img.sampler     = dev.sampler(smp);
    img.imageView   = tex->view(smp.mapping);
    img.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    break;
  case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
    img.imageView   = tex->view(smp.mapping);
    img.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    break;
  case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
    if(!tex->storage)
      invalid(std::string("texture of format ") + formatName(tex->format) + " cannot be a storage image");
    // Shaders reach a storage image in the general layout, here through a view of mip 0.
    img.imageView   = tex->mipView(0);
    img.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    break;
  default:
    invalid("binding " + std::to_string(b) + " does not take a texture");
  }

  write(lb, &img, nullptr);
  keep(b, tex);
  // The old entry goes first, so setting binding 3 twice leaves one entry, for the later texture.
  std::erase_if(storageImages, [b](const auto& s) { return s.first == b; });
  if(lb.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE)
    storageImages.emplace_back(b, tex);
}

void VDescriptorSet::setBuffer(uint32_t b, const std::shared_ptr<VBuffer>& buf, VkDeviceSize first,
                               VkDeviceSize bytes) {
  const auto& lb = binding(b);
  if(buf == nullptr)
    invalid("empty buffer bound at " + std::to_string(b));
  if(lb.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && !(buf->usage & VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT))
    invalid("binding " + std::to_string(b) + " takes a uniform buffer");
  else if(lb.type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER && !(buf->usage & VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
    invalid("binding " + std::to_string(b) + " takes a storage buffer");
  else if(lb.type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && lb.type != VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
    invalid("binding " + std::to_string(b) + " does not take a buffer");

  // The range goes to Vulkan as given: the caller keeps it inside the buffer and its offset
  // aligned to the device's limit.
  VkDescriptorBufferInfo info = {buf->buffer, first, bytes};
  write(lb, nullptr, &info);
  keep(b, buf);
}

}
