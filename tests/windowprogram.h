#pragma once

// What the test programs that open a native window share: their output lines, their folder, and
// the frame of main() that counts the validation layer's messages.

#include "platform/core/application.h"
#include "platform/gfx/vulkanapi.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace WindowProgram {

// One line on stdout, flushed at once: the end-to-end scripts wait for it.
inline void say(const std::string& line) { std::cout << line << std::endl; }

// The folder of the executable, where the build puts data/.
inline std::string binDir() {
  std::error_code ec;
  const auto      exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// Runs body with the application object and a Vulkan API (with the validation layer when
// ZORVA_VULKAN_VALIDATION=1), then prints the count of validation messages. The exit code is
// body's, 3 when the layer reported anything, 2 when body threw.
inline int run(const char* name, const std::function<int(Tempest::Application&, Tempest::VulkanApi&)>& body) {
  const char* v          = std::getenv("ZORVA_VULKAN_VALIDATION");
  const bool  validation = v != nullptr && std::strcmp(v, "1") == 0;
  int         code       = 0;
  uint32_t    messages   = 0;
  try {
    Tempest::Application app;
    Tempest::VulkanApi   api(validation ? Tempest::VulkanApi::Validation : Tempest::VulkanApi::NoFlags);
    code     = body(app, api);
    messages = api.validationMessages();
  } catch(const std::exception& e) {
    std::cerr << name << ": " << e.what() << std::endl;
    return 2;
  }
  say("validation messages=" + std::to_string(messages));
  return messages == 0 ? code : 3;
}

}
