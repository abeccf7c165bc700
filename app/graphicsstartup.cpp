/*
 * Creates the graphics API object for an option code and checks a chosen device against a list of
 * names. The device check only logs and answers; acting on the answer is up to the caller.
 */
#include "app/graphicsstartup.h"

#include "app/crashhandler.h"
#include "app/options.h"
#include "platform/core/log.h"
#include "platform/gfx/vulkanapi.h"

#include <cstdlib>

namespace GraphicsStartup {

namespace {

constexpr std::string_view gpuRedList[] = {"AMD Radeon(TM) Graphics"};

// Tests and CI ask for the validation layer through the environment.
uint32_t vulkanFlags() {
  // Only the first character counts: "1" and "10" both turn validation on, while "0" or an unset
  // variable leaves it off.
  const char* v = std::getenv("ZORVA_VULKAN_VALIDATION");
  return v != nullptr && v[0] == '1' ? Tempest::VulkanApi::Validation : Tempest::VulkanApi::NoFlags;
}

}

bool isRedListed(std::string_view deviceName) {
  for(auto name : gpuRedList)
    if(deviceName == name)
      return true;
  return false;
}

bool switchesToDirectX12(const std::optional<Tempest::AbstractGraphicsApi::Props>& chosen) {
  // With no device chosen the answer is false, and the name is not read.
  if(!chosen || !isRedListed(chosen->name))
    return false;
  Tempest::Log::d("gpu is in red list - switch to directx12");
  return true;
}

std::unique_ptr<Tempest::AbstractGraphicsApi> createApi(int32_t api) {
  switch(api) {
  case Options::DirectX12:
    Tempest::Log::d("directx12 is not available on this platform - using vulkan");
    return std::make_unique<Tempest::VulkanApi>(vulkanFlags());
  case Options::Vulkan:
    return std::make_unique<Tempest::VulkanApi>(vulkanFlags());
  }
  // No return follows, so this call must not come back.
  fatalError("unknown api");
}

}
