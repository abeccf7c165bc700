#pragma once

#include "platform/gfx/sampler.h"
#include "platform/gfx/storagebuffer.h"
#include "platform/gfx/texture2d.h"
#include "platform/gfx/uniformbuffer.h"

#include <cstddef>
#include <memory>

namespace Tempest {

namespace Detail {
class VDescriptorSet;
}

// The resources bound to descriptor set 0 of one pipeline. Made per pass and dropped after
// it: the set and what it binds stay alive until the GPU has finished with them.
class DescriptorSet {
  public:
    DescriptorSet()                                    = default;
    DescriptorSet(DescriptorSet&&) noexcept            = default;
    DescriptorSet& operator=(DescriptorSet&&) noexcept = default;
    DescriptorSet(const DescriptorSet&)                = delete;
    DescriptorSet& operator=(const DescriptorSet&)     = delete;
    ~DescriptorSet();

    bool isEmpty() const { return impl == nullptr; }

    // A texture at a sampled binding (read through the sampler, with its component mapping)
    // or at a storage-image binding (its first mip level; the sampler is not used).
    void set(size_t binding, const Texture2d& tex, const Sampler& smp = Sampler::anisotrophy());
    void set(size_t binding, const StorageBuffer& buf);
    template <class T>
    void set(size_t binding, const UniformBuffer<T>& buf) {
      setBuffer(binding, buf);
    }

  private:
    explicit DescriptorSet(std::shared_ptr<Detail::VDescriptorSet> s) : impl(std::move(s)) {}
    void setBuffer(size_t binding, const Detail::VideoBuffer& buf);

    std::shared_ptr<Detail::VDescriptorSet> impl;
    friend class Device;
    template <class>
    friend class Encoder;
};

}
