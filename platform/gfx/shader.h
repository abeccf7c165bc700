#pragma once

#include <memory>

namespace Tempest {

namespace Detail {
class VShader;
}

// One SPIR-V program; the layer reads its stage, resources and push constants from the module.
class Shader {
  public:
    Shader()                             = default;
    Shader(Shader&&) noexcept            = default;
    Shader& operator=(Shader&&) noexcept = default;
    Shader(const Shader&)                = delete;
    Shader& operator=(const Shader&)     = delete;

    bool isEmpty() const { return impl == nullptr; }

  private:
    explicit Shader(std::shared_ptr<Detail::VShader> s) : impl(std::move(s)) {}
    std::shared_ptr<Detail::VShader> impl;
    friend class Device;
};

}
