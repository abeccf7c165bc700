#pragma once

#include "platform/gfx/spirvreflection.h"
#include "platform/gfx/vulkan/vdevice.h"

#include <vulkan/vulkan.h>

#include <cstddef>

namespace Tempest::Detail {

// A shader module with what its SPIR-V says about the resources it binds.
class VShader {
  public:
    VShader(VDevice& dev, const void* data, size_t size);
    ~VShader();

    VShader(const VShader&)            = delete;
    VShader& operator=(const VShader&) = delete;

    VkShaderStageFlagBits stageBit() const;

    VDevice&              dev;
    const SpirvReflection refl;
    VkShaderModule        module = VK_NULL_HANDLE;
};

}
