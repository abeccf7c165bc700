#pragma once

#include "platform/gfx/spirvreflection.h"
#include "platform/gfx/vulkan/vdevice.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <mutex>

namespace Tempest::Detail {

// A shader module with what its SPIR-V says about the resources it binds.
class VShader {
  public:
    // With `kept`, the SPIR-V outlives the shader (it is linked into the executable): the module
    // is made from it when a pipeline first needs it, so that the driver holds no copy of a
    // program nobody uses. Otherwise the module is made at once.
    VShader(VDevice& dev, const void* data, size_t size, bool kept = false);
    ~VShader();

    VShader(const VShader&)            = delete;
    VShader& operator=(const VShader&) = delete;

    VkShaderStageFlagBits stageBit() const;
    VkShaderModule        module();

    VDevice&              dev;
    const SpirvReflection refl;

  private:
    void create(const void* data, size_t size);

    const void*    keptCode = nullptr;
    size_t         keptSize = 0;
    std::mutex     lock;
    VkShaderModule made = VK_NULL_HANDLE;
};

}
