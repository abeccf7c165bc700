/*
 * Merges what the shader stages reflect about their resources into one descriptor set layout and
 * one pipeline layout. The constructor first gathers a list with one entry per binding number,
 * then checks the push constants and only then creates the Vulkan objects from both. Lookups and
 * compatibility checks later read the merged list and push fields, not the Vulkan handles.
 * Destruction goes through the device's retirement.
 */
#include "platform/gfx/vulkan/vpipelinelayout.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vkcheck.h"

#include <algorithm>
#include <string>

namespace Tempest::Detail {

namespace {

VkDescriptorType vkDescriptor(SpirvReflection::BindingType t) {
  switch(t) {
  case SpirvReflection::BindingType::CombinedImageSampler:
    return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  case SpirvReflection::BindingType::SampledImage:
    return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  case SpirvReflection::BindingType::Sampler:
    return VK_DESCRIPTOR_TYPE_SAMPLER;
  case SpirvReflection::BindingType::StorageImage:
    return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  case SpirvReflection::BindingType::UniformBuffer:
    return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  case SpirvReflection::BindingType::StorageBuffer:
    return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  }
  // Reached only by a value without a case above; this enum value is no usable descriptor type.
  return VK_DESCRIPTOR_TYPE_MAX_ENUM;
}

}

VPipelineLayout::VPipelineLayout(VDevice& dev, const std::vector<const VShader*>& stages) : dev(dev) {
  for(const VShader* s : stages) {
    const VkShaderStageFlags stage = s->stageBit();
    // Entries are matched by binding number alone. A uniform buffer at binding 0 in both the
    // vertex and the fragment stage becomes one entry carrying both stage bits, while the same
    // number with another type or count throws.
    for(auto& b : s->refl.bindings) {
      Binding nb{b.binding, vkDescriptor(b.type), b.count, stage};
      auto    it =
          std::find_if(bindings.begin(), bindings.end(), [&](const Binding& x) { return x.binding == b.binding; });
      if(it == bindings.end()) {
        bindings.push_back(nb);
        continue;
      }
      if(it->type != nb.type || it->count != nb.count)
        throw std::system_error(make_error_code(GraphicsErrc::InvalidShaderModule),
                                "binding " + std::to_string(b.binding) + " has different types in two stages");
      it->stages |= stage;
    }
    if(s->refl.pushConstantSize > 0) {
      // One range starting at offset 0 serves all the stages, so it takes the largest size: 64
      // bytes in one stage and 80 in another give 80, visible to both.
      pushSize = std::max(pushSize, s->refl.pushConstantSize);
      pushStages |= stage;
    }
  }
  // The order must not depend on the order of stages or reflection, because isCompatible compares
  // the lists element by element.
  std::sort(bindings.begin(), bindings.end(), [](const Binding& a, const Binding& b) { return a.binding < b.binding; });
  // Vulkan wants a range size that is a multiple of 4: 13 becomes 16, while 16 and 0 stay as they
  // are.
  pushSize = (pushSize + 3u) & ~3u;
  if(pushSize > dev.props.push.maxRange)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument),
                            "push constants of " + std::to_string(pushSize) + " bytes exceed the device limit");

  std::vector<VkDescriptorSetLayoutBinding> vb;
  for(auto& b : bindings)
    vb.push_back({b.binding, b.type, b.count, b.stages, nullptr});
  // With no bindings this makes an empty set layout, so the pipeline layout can count on one set.
  VkDescriptorSetLayoutCreateInfo sinfo = {};
  sinfo.sType                           = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  sinfo.bindingCount                    = uint32_t(vb.size());
  sinfo.pBindings                       = vb.data();
  vkCheck(vkCreateDescriptorSetLayout(dev.device, &sinfo, nullptr, &setLayout), "vkCreateDescriptorSetLayout");

  VkPushConstantRange        push  = {pushStages, 0, pushSize};
  VkPipelineLayoutCreateInfo linfo = {};
  linfo.sType                      = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  linfo.setLayoutCount             = 1;
  linfo.pSetLayouts                = &setLayout;
  // Vulkan forbids a range of size zero, so without push constants the count is 0 and the pointer
  // is ignored.
  linfo.pushConstantRangeCount     = pushSize > 0 ? 1 : 0;
  linfo.pPushConstantRanges        = &push;
  const VkResult r                 = vkCreatePipelineLayout(dev.device, &linfo, nullptr, &layout);
  // The destructor does not run when a constructor throws, so the set layout has to go here.
  if(r != VK_SUCCESS) {
    vkDestroyDescriptorSetLayout(dev.device, setLayout, nullptr);
    throwVkError(r, "vkCreatePipelineLayout");
  }
  ++dev.liveObjects;
}

VPipelineLayout::~VPipelineLayout() {
  // The handles are captured by value, as the callback may run after this object is gone.
  dev.retire([d = dev.device, s = setLayout, l = layout]() {
    vkDestroyPipelineLayout(d, l, nullptr);
    vkDestroyDescriptorSetLayout(d, s, nullptr);
  });
  --dev.liveObjects;
}

// Returns null for an unknown number; the pointer refers into the bindings vector and lives no
// longer than it.
const VPipelineLayout::Binding* VPipelineLayout::find(uint32_t binding) const {
  for(auto& b : bindings)
    if(b.binding == binding)
      return &b;
  return nullptr;
}

// Compares contents, so two layouts created separately can match; differing stage flags alone make
// them incompatible.
bool VPipelineLayout::isCompatible(const VPipelineLayout& other) const {
  return this == &other || (bindings == other.bindings && pushSize == other.pushSize && pushStages == other.pushStages);
}

}
