#pragma once

// A device on the Vulkan driver of the machine (lavapipe in CI) with the validation layer on.
// Tests are skipped, with the reason, only on a machine that has no Vulkan driver at all;
// any message of the validation layer fails the test.

#include "platform/core/errors.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"
#include "tests/prerequisite.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace ZorvaTest {

inline std::string vulkanUnavailable() {
  try {
    Tempest::VulkanApi probe;
    if(probe.devices().empty())
      return "no Vulkan 1.3 device (install mesa-vulkan-drivers for the software driver)";
  } catch(const std::system_error& e) {
    return std::string("no Vulkan driver: ") + e.what();
  }
  return {};
}

// Expects f to throw the graphics error `code`.
inline void expectGraphicsError(const std::function<void()>& f, Tempest::GraphicsErrc code) {
  try {
    f();
    ADD_FAILURE() << "no error thrown";
  } catch(const std::system_error& e) {
    EXPECT_EQ(&e.code().category(), &Tempest::GraphicsErrCategory::instance()) << e.what();
    EXPECT_EQ(e.code().value(), int(code)) << e.what();
  }
}

class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override {
      const std::string why = vulkanUnavailable();
      if(!why.empty())
        SKIP_OR_FAIL_IN_CI(why);
      api    = std::make_unique<Tempest::VulkanApi>(Tempest::VulkanApi::Validation);
      device = std::make_unique<Tempest::Device>(*api);
    }

    void TearDown() override {
      if(device)
        device->waitIdle();
      if(api) {
        reported = api->validationMessages();
        EXPECT_EQ(reported, 0u) << "the validation layer reported problems (see the log above)";
      }
    }

    // GPU objects of the fixtures deriving from this one are destroyed before the device.
    ~GpuTest() override {
      device.reset();
      if(api && api->validationMessages() != reported)
        ADD_FAILURE() << "the validation layer reported problems while the device was destroyed";
    }

    Tempest::Device& dev() { return *device; }

    // Encodes with `record` into a fresh command buffer, submits and waits.
    void run(const std::function<void(Tempest::Encoder<Tempest::CommandBuffer>&)>& record) {
      auto cmd   = device->commandBuffer();
      auto fence = device->fence();
      {
        auto enc = cmd.startEncoding(*device);
        record(enc);
      }
      device->submit(cmd, fence);
      fence.wait();
    }

    std::unique_ptr<Tempest::VulkanApi> api;
    std::unique_ptr<Tempest::Device>    device;
    uint32_t                            reported = 0;
};

}
