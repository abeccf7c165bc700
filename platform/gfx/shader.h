#pragma once

#include <memory>

namespace Tempest {

namespace Detail { class VShader; }
class SpirvReflection;

// One SPIR-V program with what the layer read of it.
class Shader {
  public:
    Shader() = default;
    Shader(Shader&&) noexcept            = default;
    Shader& operator=(Shader&&) noexcept = default;
    Shader(const Shader&)                = delete;
    Shader& operator=(const Shader&)     = delete;

    bool isEmpty() const { return impl == nullptr; }
    const SpirvReflection& reflection() const;

  private:
    explicit Shader(std::shared_ptr<Detail::VShader> s) : impl(std::move(s)) {}
    std::shared_ptr<Detail::VShader> impl;
    friend class Device;
};

}
