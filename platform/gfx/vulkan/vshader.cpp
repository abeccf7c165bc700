/*
 * Reflects SPIR-V on construction and turns it into a Vulkan module, either at once or on the
 * first request. The deferred path remembers only the pointer and size, and a mutex guards the
 * later creation.
 */
#include "platform/gfx/vulkan/vshader.h"

#include "platform/gfx/vulkan/vkcheck.h"

namespace Tempest::Detail {

VShader::VShader(VDevice& dev, const void* data, size_t size, bool kept) : dev(dev), refl(data, size) {
  if(kept) {
    keptCode = data;
    keptSize = size;
  } else {
    create(data, size);
  }
  ++dev.liveObjects;
}

VShader::~VShader() {
  // A kept shader that no pipeline asked for has no module to retire.
  if(made != VK_NULL_HANDLE)
    dev.retire([d = dev.device, m = made]() { vkDestroyShaderModule(d, m, nullptr); });
  --dev.liveObjects;
}

VkShaderModule VShader::module() {
  // Two threads may ask at once; the lock lets one create the module and the other get the same
  // handle.
  std::lock_guard<std::mutex> g(lock);
  if(made == VK_NULL_HANDLE)
    create(keptCode, keptSize);
  return made;
}

void VShader::create(const void* data, size_t size) {
  VkShaderModuleCreateInfo info = {};
  info.sType                    = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // The size is in bytes, though the code is read as 32-bit words.
  info.codeSize                 = size;
  info.pCode                    = static_cast<const uint32_t*>(data);
  vkCheck(vkCreateShaderModule(dev.device, &info, nullptr, &made), "vkCreateShaderModule");
}

VkShaderStageFlagBits VShader::stageBit() const {
  switch(refl.stage) {
  case SpirvReflection::Stage::Vertex:
    return VK_SHADER_STAGE_VERTEX_BIT;
  case SpirvReflection::Stage::TessControl:
    return VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
  case SpirvReflection::Stage::TessEvaluation:
    return VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
  case SpirvReflection::Stage::Geometry:
    return VK_SHADER_STAGE_GEOMETRY_BIT;
  case SpirvReflection::Stage::Fragment:
    return VK_SHADER_STAGE_FRAGMENT_BIT;
  case SpirvReflection::Stage::Compute:
    return VK_SHADER_STAGE_COMPUTE_BIT;
  }
  return VK_SHADER_STAGE_ALL;
}

}
