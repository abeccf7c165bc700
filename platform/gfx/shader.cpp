/*
 * Hands out a shader's reflection data, throwing InvalidArgument for an empty shader rather than
 * dereferencing null.
 */
#include "platform/gfx/shader.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vpipeline.h"

namespace Tempest {

const SpirvReflection& Shader::reflection() const {
  if(impl == nullptr)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "empty shader");
  return impl->refl;
}

}
