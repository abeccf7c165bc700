#pragma once

#include "platform/gfx/renderpipeline.h"
#include "platform/gfx/renderstate.h"
#include "platform/gfx/spirvreflection.h"
#include "platform/gfx/vulkan/vdevice.h"

#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace Tempest::Detail {

class VShader {
  public:
    VShader(VDevice& dev, const void* data, size_t size);
    ~VShader();

    VShader(const VShader&)            = delete;
    VShader& operator=(const VShader&) = delete;

    VDevice&              dev;
    const SpirvReflection refl;
    VkShaderModule        module = VK_NULL_HANDLE;
};

// Descriptor set 0 and the push-constant range, merged from the reflections of all stages.
class VPipelineLayout {
  public:
    struct Binding {
      uint32_t           binding = 0;
      VkDescriptorType   type    = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
      uint32_t           count   = 1;
      VkShaderStageFlags stages  = 0;

      friend bool operator==(const Binding&, const Binding&) = default;
    };

    VPipelineLayout(VDevice& dev, const std::vector<const VShader*>& stages);
    ~VPipelineLayout();

    VPipelineLayout(const VPipelineLayout&)            = delete;
    VPipelineLayout& operator=(const VPipelineLayout&) = delete;

    const Binding* find(uint32_t binding) const;
    bool           isCompatible(const VPipelineLayout& other) const;

    VDevice&              dev;
    std::vector<Binding>  bindings;
    uint32_t              pushSize   = 0;
    VkShaderStageFlags    pushStages = 0;
    VkDescriptorSetLayout setLayout  = VK_NULL_HANDLE;
    VkPipelineLayout      layout     = VK_NULL_HANDLE;
};

// The formats of a framebuffer, for which a render pipeline is specialised.
struct FramebufferFormats {
  std::vector<VkFormat> colour;
  VkFormat              depth = VK_FORMAT_UNDEFINED;

  friend bool operator==(const FramebufferFormats&, const FramebufferFormats&) = default;
};

class VRenderPipeline {
  public:
    VRenderPipeline(VDevice& dev, Topology topology, const RenderState& state, std::vector<std::shared_ptr<VShader>> stages);
    ~VRenderPipeline();

    VRenderPipeline(const VRenderPipeline&)            = delete;
    VRenderPipeline& operator=(const VRenderPipeline&) = delete;

    // The pipeline for these framebuffer formats, created on first use.
    VkPipeline variant(const FramebufferFormats& fb);

    VDevice&                              dev;
    const Topology                        topology;
    const RenderState                     state;
    std::vector<std::shared_ptr<VShader>> stages;
    std::shared_ptr<VPipelineLayout>      layout;

  private:
    struct Variant {
      FramebufferFormats formats;
      VkPipeline         pipeline = VK_NULL_HANDLE;
    };
    VkPipeline create(const FramebufferFormats& fb) const;

    std::mutex           lock;
    std::vector<Variant> variants;
};

class VComputePipeline {
  public:
    VComputePipeline(VDevice& dev, std::shared_ptr<VShader> cs);
    ~VComputePipeline();

    VComputePipeline(const VComputePipeline&)            = delete;
    VComputePipeline& operator=(const VComputePipeline&) = delete;

    VDevice&                         dev;
    std::shared_ptr<VShader>         shader;
    std::shared_ptr<VPipelineLayout> layout;
    VkPipeline                       pipeline = VK_NULL_HANDLE;
    std::array<uint32_t, 3>          localSize = {1, 1, 1};
};

}
