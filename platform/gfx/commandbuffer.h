#pragma once

#include "platform/gfx/attachment.h"
#include "platform/gfx/computepipeline.h"
#include "platform/gfx/descriptorset.h"
#include "platform/gfx/indexbuffer.h"
#include "platform/gfx/renderpipeline.h"
#include "platform/gfx/vertexbuffer.h"
#include "platform/gfx/zbuffer.h"

#include <cstddef>
#include <initializer_list>
#include <memory>

namespace Tempest {

class Device;
namespace Detail {
class VCommandBuffer;
}

// What happens to a framebuffer attachment's contents when a render pass starts (load) or
// ends (store).
enum class AccessOp : uint8_t {
  Discard  = 0,
  Preserve = 1,
  Clear    = 2, // load only
};

struct ClearColor {
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 0.f;
};

struct ColorTarget {
    ColorTarget(Attachment& a, AccessOp load, AccessOp store = AccessOp::Preserve)
      : attachment(&a), load(load), store(store) {}
    ColorTarget(Attachment& a, const ClearColor& c, AccessOp store = AccessOp::Preserve)
      : attachment(&a), load(AccessOp::Clear), store(store), clear(c) {}

    Attachment* attachment;
    AccessOp    load;
    AccessOp    store;
    ClearColor  clear;
};

struct DepthTarget {
    DepthTarget(ZBuffer& z, AccessOp load, AccessOp store = AccessOp::Discard)
      : zbuffer(&z), load(load), store(store) {}
    DepthTarget(ZBuffer& z, float clear, AccessOp store = AccessOp::Discard)
      : zbuffer(&z), load(AccessOp::Clear), store(store), clear(clear) {}

    ZBuffer* zbuffer;
    AccessOp load;
    AccessOp store;
    float    clear = 1.f;
};

template <class T>
class Encoder;

// A command buffer of one thread. Each encoding is submitted once; re-encoding waits for the
// previous submission, if it is still running.
class CommandBuffer {
  public:
    CommandBuffer()                                    = default;
    CommandBuffer(CommandBuffer&&) noexcept            = default;
    CommandBuffer& operator=(CommandBuffer&&) noexcept = default;
    CommandBuffer(const CommandBuffer&)                = delete;
    CommandBuffer& operator=(const CommandBuffer&)     = delete;
    ~CommandBuffer();

    bool isEmpty() const { return impl == nullptr; }

    // Starts recording; recording ends when the encoder is destroyed.
    Encoder<CommandBuffer> startEncoding(Device& device);

  private:
    explicit CommandBuffer(std::shared_ptr<Detail::VCommandBuffer> c) : impl(std::move(c)) {}
    std::shared_ptr<Detail::VCommandBuffer> impl;
    friend class Device;
};

// Records into a command buffer. Images move between their sampled, attachment and storage
// layouts by themselves: a render pass makes its targets attachments and gives them back as
// textures when it ends, so a later pass of the same buffer samples what an earlier one drew.
template <>
class Encoder<CommandBuffer> {
  public:
    Encoder(Encoder&& other) noexcept;
    Encoder& operator=(Encoder&& other) noexcept;
    Encoder(const Encoder&)            = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder();

    // Begins a render pass into the targets (all of one size); an empty list ends the current pass.
    void setFramebuffer(std::initializer_list<ColorTarget> rt);
    void setFramebuffer(std::initializer_list<ColorTarget> rt, const DepthTarget& zb);

    // Binds a pipeline with its descriptor set and push constants (copied byte for byte; at
    // most the size the programs declare). Binding a compute pipeline ends the render pass.
    void setUniforms(const RenderPipeline& p, const DescriptorSet& d, const void* push = nullptr, size_t size = 0);
    void setUniforms(const RenderPipeline& p, const void* push = nullptr, size_t size = 0);
    void setUniforms(const ComputePipeline& p, const DescriptorSet& d, const void* push = nullptr, size_t size = 0);
    void setUniforms(const ComputePipeline& p, const void* push = nullptr, size_t size = 0);

    void setViewport(int x, int y, int w, int h);
    void setScissor(int x, int y, int w, int h);
    // Render passes begun later into framebuffers of exactly fullW x fullH draw and clear only
    // the rectangle (x, y, w, h), clipped to the framebuffer; everything outside it keeps its
    // contents whatever the passes' load operations. The viewport stays the whole framebuffer,
    // so a pass computes every texel it draws as it would without the area. An empty rectangle
    // gives passes the whole framebuffer again.
    void setRenderArea(uint32_t fullW, uint32_t fullH, int x, int y, int w, int h);
    // Render passes begun later into framebuffers of exactly w x h stand for the rectangle (x, y,
    // w, h) of a fullW x fullH image: the viewport is that image's, placed so that the rectangle
    // falls on the framebuffer, and a pass computes every texel as it would in the whole image.
    // A zero size ends it.
    void setWindow(uint32_t fullW, uint32_t fullH, int x, int y, uint32_t w, uint32_t h);

    template <class V>
    void draw(const VertexBuffer<V>& vbo) {
      draw(vbo, 0, vbo.size());
    }
    template <class V>
    void draw(const VertexBuffer<V>& vbo, size_t offset, size_t count) {
      implDraw(vbo, sizeof(V), offset, count);
    }
    template <class V, class I>
    void draw(const VertexBuffer<V>& vbo, const IndexBuffer<I>& ibo) {
      draw(vbo, ibo, 0, ibo.size());
    }
    template <class V, class I>
    void draw(const VertexBuffer<V>& vbo, const IndexBuffer<I>& ibo, size_t offset, size_t count) {
      implDrawIndexed(vbo, sizeof(V), ibo, sizeof(I), offset, count);
    }

    // Work groups of the bound compute pipeline.
    void dispatch(size_t x, size_t y, size_t z);
    // One invocation per element of a w x h x d grid: the group counts are rounded up from the
    // pipeline's work-group size, so the program must ignore invocations outside the grid.
    void dispatchThreads(size_t w, size_t h, size_t d);

    // Fills mip levels 1.. of the attachment from level 0 (ends the render pass first).
    void generateMipmaps(Attachment& tex);
    // Copies the rectangle (sx, sy, w, h) of the texture's level 0 to (dx, dy) of the
    // attachment's, texel for texel, as a transfer rather than a render pass (ends the render
    // pass first). Both of one format and different images; the rectangle must lie within both.
    void copyRect(const Texture2d& src, int sx, int sy, Attachment& dst, int dx, int dy, uint32_t w, uint32_t h);

    // The texels of the render passes (area times colour targets) and compute grids recorded so
    // far: a measure of the GPU work the buffer holds.
    uint64_t texelsRecorded() const;

  private:
    explicit Encoder(Detail::VCommandBuffer* c) : impl(c) {}
    void implDraw(const Detail::VideoBuffer& vbo, size_t stride, size_t offset, size_t count);
    void implDrawIndexed(const Detail::VideoBuffer& vbo, size_t stride, const Detail::VideoBuffer& ibo,
                         size_t indexSize, size_t offset, size_t count);

    Detail::VCommandBuffer* impl = nullptr;
    friend class CommandBuffer;
};

}
