#pragma once

#include <cstdint>
#include <memory>

namespace Tempest {

namespace Detail {
class VRenderPipeline;
}

enum class Topology : uint8_t {
  Points    = 0,
  Lines     = 1,
  Triangles = 2,
};

// A render pipeline: its programs, topology and render state. The descriptor layout and the
// push-constant range are read from the programs; the pipeline adapts to the formats of the
// framebuffer it is used with.
class RenderPipeline {
  public:
    RenderPipeline()                                     = default;
    RenderPipeline(RenderPipeline&&) noexcept            = default;
    RenderPipeline& operator=(RenderPipeline&&) noexcept = default;
    RenderPipeline(const RenderPipeline&)                = delete;
    RenderPipeline& operator=(const RenderPipeline&)     = delete;

    bool isEmpty() const { return impl == nullptr; }

  private:
    explicit RenderPipeline(std::shared_ptr<Detail::VRenderPipeline> p) : impl(std::move(p)) {}
    std::shared_ptr<Detail::VRenderPipeline> impl;
    friend class Device;
    template <class>
    friend class Encoder;
};

}
