#include "gpu/embeddedshaders.h"

#include "platform/core/log.h"

#include <cstring>
#include <stdexcept>

EmbeddedShaders::Blob EmbeddedShaders::get(const char* fileName) {
  // Looked up only while pipelines are built, so a linear scan is enough.
  for(const auto& p : table())
    if(std::strcmp(p.name, fileName) == 0)
      return {p.words, p.size};
  Tempest::Log::d("embedded shader not found: ", fileName);
  throw std::runtime_error("");
}

std::span<const EmbeddedProgram> EmbeddedShaders::table() { return Shaders::programs(); }
