/*
 * A move-only handle sharing ownership of a compute pipeline. Default-constructed and moved-from
 * handles are empty, as isEmpty() reports; the constructor that fills one is private, open to
 * Device, which makes the pipeline, and to the encoders that bind it.
 */
#pragma once

#include <cstdint>
#include <memory>

namespace Tempest {

namespace Detail {
class VComputePipeline;
}

class ComputePipeline {
  public:
    ComputePipeline()                                      = default;
    ComputePipeline(ComputePipeline&&) noexcept            = default;
    ComputePipeline& operator=(ComputePipeline&&) noexcept = default;
    ComputePipeline(const ComputePipeline&)                = delete;
    ComputePipeline& operator=(const ComputePipeline&)     = delete;

    bool isEmpty() const { return impl == nullptr; }

  private:
    explicit ComputePipeline(std::shared_ptr<Detail::VComputePipeline> p) : impl(std::move(p)) {}
    std::shared_ptr<Detail::VComputePipeline> impl;
    friend class Device;
    template <class>
    friend class Encoder;
};

}
