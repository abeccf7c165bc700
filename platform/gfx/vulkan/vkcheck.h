#pragma once

#include <vulkan/vulkan.h>

#include <system_error>

namespace Tempest::Detail {

// The graphics error code a Vulkan failure stands for: out-of-memory results become the
// codes that jobs and the render-target pool react to, everything unexpected a driver failure.
std::error_code errorCodeOf(VkResult r);

[[noreturn]] void throwVkError(VkResult r, const char* call);

inline void vkCheck(VkResult r, const char* call) {
  if(r != VK_SUCCESS)
    throwVkError(r, call);
}

// For the two-call enumerations: VK_INCOMPLETE only says that the list grew between the calls,
// and what they returned is still valid.
inline void vkCheckList(VkResult r, const char* call) {
  if(r != VK_SUCCESS && r != VK_INCOMPLETE)
    throwVkError(r, call);
}

}
