/*
 * Declares the merged resource interface of a pipeline's stages, which the constructor fills and
 * which the lookups then read.
 */
#pragma once

#include "platform/gfx/vulkan/vshader.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Tempest::Detail {

// Descriptor set 0 and the push-constant range, merged from the reflections of all stages.
class VPipelineLayout {
  public:
    struct Binding {
        uint32_t           binding = 0;
        VkDescriptorType   type    = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        uint32_t           count   = 1;
        VkShaderStageFlags stages  = 0;

        // Compares the stages too, which isCompatible relies on.
        friend bool operator==(const Binding&, const Binding&) = default;
    };

    VPipelineLayout(VDevice& dev, const std::vector<const VShader*>& stages);
    ~VPipelineLayout();

    VPipelineLayout(const VPipelineLayout&)            = delete;
    VPipelineLayout& operator=(const VPipelineLayout&) = delete;

    const Binding* find(uint32_t binding) const;
    bool           isCompatible(const VPipelineLayout& other) const;

    // Held by reference and used in the destructor, so the device must outlive the layout.
    VDevice&              dev;
    // Sorted by binding number, with no number twice.
    std::vector<Binding>  bindings;
    // In bytes, rounded up to a multiple of 4; zero means no push-constant range.
    uint32_t              pushSize   = 0;
    VkShaderStageFlags    pushStages = 0;
    VkDescriptorSetLayout setLayout  = VK_NULL_HANDLE;
    VkPipelineLayout      layout     = VK_NULL_HANDLE;
};

}
