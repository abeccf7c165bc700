#pragma once

#include "platform/gfx/abstractgraphicsapi.h"

#include <cstdint>
#include <memory>

namespace Tempest {

// The graphics API object over Vulkan 1.3. Lists the devices that offer what the layer needs
// (dynamic rendering, synchronization2, timeline semaphores) and creates them.
class VulkanApi final : public AbstractGraphicsApi {
  public:
    enum Flags : uint32_t {
      NoFlags = 0,
      // Loads the Khronos validation layer; every message it reports is logged as an error
      // and counted. Construction fails when the layer is not installed.
      Validation = 1,
    };

    explicit VulkanApi(uint32_t flags = NoFlags);
    ~VulkanApi() override;

    std::vector<Props> devices() const override;

    // Validation messages (warnings and errors) reported so far.
    uint32_t validationMessages() const;

  protected:
    std::unique_ptr<Detail::VDevice> createDevice(const char* name) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}
