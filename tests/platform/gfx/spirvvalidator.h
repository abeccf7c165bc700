#pragma once

// Runs the SPIR-V validator of SPIRV-Tools over a module; empty when the module is valid.

#include <spirv-tools/libspirv.hpp>

#include <cstdint>
#include <string>

namespace ZorvaTest {

inline std::string spirvProblems(const uint32_t* words, size_t bytes) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
  std::string          problems;
  tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t& pos, const char* msg) {
    problems += "word " + std::to_string(pos.index) + ": " + msg + "\n";
  });
  if(!tools.Validate(words, bytes / 4) && problems.empty())
    problems = "invalid module";
  return problems;
}

}
