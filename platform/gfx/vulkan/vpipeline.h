#pragma once

#include "platform/gfx/renderpipeline.h"
#include "platform/gfx/renderstate.h"
#include "platform/gfx/vulkan/vpipelinelayout.h"
#include "platform/gfx/vulkan/vshader.h"

#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace Tempest::Detail {

// The formats of a framebuffer, for which a render pipeline is specialised.
struct FramebufferFormats {
    std::vector<VkFormat> colour;
    VkFormat              depth = VK_FORMAT_UNDEFINED;

    friend bool operator==(const FramebufferFormats&, const FramebufferFormats&) = default;
};

class VRenderPipeline {
  public:
    VRenderPipeline(VDevice& dev, Topology topology, const RenderState& state,
                    std::vector<std::shared_ptr<VShader>> stages);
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

    // The pipeline, created on first use: the driver compiles the program then, so that a
    // program nobody dispatches costs neither the time nor the memory.
    VkPipeline handle();

    VDevice&                         dev;
    std::shared_ptr<VShader>         shader;
    std::shared_ptr<VPipelineLayout> layout;
    std::array<uint32_t, 3>          localSize = {1, 1, 1};

  private:
    std::mutex lock;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

}
