/*
 * Turns Vulkan result codes into the program's graphics error codes and throws them as
 * std::system_error, with the failing call's name and the raw number in the message.
 */
#include "platform/gfx/vulkan/vkcheck.h"

#include "platform/core/errors.h"

#include <string>

namespace Tempest::Detail {

std::error_code errorCodeOf(VkResult r) {
  switch(r) {
  case VK_SUCCESS:
    return make_error_code(GraphicsErrc::NoError);
  case VK_ERROR_OUT_OF_DEVICE_MEMORY:
  case VK_ERROR_TOO_MANY_OBJECTS:
    return make_error_code(GraphicsErrc::OutOfVideoMemory);
  case VK_ERROR_OUT_OF_HOST_MEMORY:
  case VK_ERROR_OUT_OF_POOL_MEMORY:
  case VK_ERROR_FRAGMENTED_POOL:
  case VK_ERROR_FRAGMENTATION:
    return make_error_code(GraphicsErrc::OutOfHostMemory);
  case VK_ERROR_DEVICE_LOST:
    return make_error_code(GraphicsErrc::DeviceLost);
  case VK_ERROR_FORMAT_NOT_SUPPORTED:
    return make_error_code(GraphicsErrc::UnsupportedFormat);
  case VK_ERROR_INITIALIZATION_FAILED:
  case VK_ERROR_INCOMPATIBLE_DRIVER:
  case VK_ERROR_LAYER_NOT_PRESENT:
  case VK_ERROR_EXTENSION_NOT_PRESENT:
  case VK_ERROR_FEATURE_NOT_PRESENT:
    return make_error_code(GraphicsErrc::NoDevice);
  // Positive status codes such as VK_INCOMPLETE or VK_NOT_READY end here too, so a caller that
  // accepts one must filter it out before asking for an error code, as vkCheckList does.
  default:
    return make_error_code(GraphicsErrc::DriverFailure);
  }
}

void throwVkError(VkResult r, const char* call) {
  throw std::system_error(errorCodeOf(r), std::string(call) + " failed (VkResult " + std::to_string(int(r)) + ")");
}

}
