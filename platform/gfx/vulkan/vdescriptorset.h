#pragma once

#include "platform/gfx/vulkan/vpipeline.h"

#include <vulkan/vulkan.h>

#include <memory>
#include <vector>

namespace Tempest::Detail {

class VTexture;
class VBuffer;

// One descriptor set of a pipeline layout, with a pool of its own sized for exactly that
// layout: sets are made per pass on any thread, so no pool is shared. It keeps what it binds
// alive, so nothing it refers to is destroyed before the set itself.
class VDescriptorSet {
  public:
    VDescriptorSet(VDevice& dev, std::shared_ptr<VPipelineLayout> layout);
    ~VDescriptorSet();

    VDescriptorSet(const VDescriptorSet&)            = delete;
    VDescriptorSet& operator=(const VDescriptorSet&) = delete;

    void setTexture(uint32_t binding, const std::shared_ptr<VTexture>& tex, const Sampler& smp);
    void setBuffer(uint32_t binding, const std::shared_ptr<VBuffer>& buf, VkDeviceSize first, VkDeviceSize bytes);

    VDevice&                         dev;
    std::shared_ptr<VPipelineLayout> layout;
    VkDescriptorPool                 pool = VK_NULL_HANDLE;
    VkDescriptorSet                  set  = VK_NULL_HANDLE;
    // Images bound as storage images: moved to the general layout around each dispatch.
    std::vector<std::pair<uint32_t, std::shared_ptr<VTexture>>> storageImages;

  private:
    const VPipelineLayout::Binding& binding(uint32_t b) const;
    void write(const VPipelineLayout::Binding& lb, const VkDescriptorImageInfo* img, const VkDescriptorBufferInfo* buf);
    void keep(uint32_t binding, std::shared_ptr<void> obj);

    std::vector<std::pair<uint32_t, std::shared_ptr<void>>> bound;
};

}
