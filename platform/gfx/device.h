#pragma once

#include "platform/gfx/abstractgraphicsapi.h"
#include "platform/gfx/attachment.h"
#include "platform/gfx/bufferpack.h"
#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/computepipeline.h"
#include "platform/gfx/descriptorset.h"
#include "platform/gfx/fence.h"
#include "platform/gfx/indexbuffer.h"
#include "platform/gfx/renderpipeline.h"
#include "platform/gfx/renderstate.h"
#include "platform/gfx/sampler.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/storagebuffer.h"
#include "platform/gfx/swapchain.h"
#include "platform/gfx/texture2d.h"
#include "platform/gfx/uniformbuffer.h"
#include "platform/gfx/vertexbuffer.h"
#include "platform/gfx/zbuffer.h"
#include "platform/image/pixmap.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Tempest {

// The graphics device. Every method may be called from any thread; command buffers and
// fences belong to the thread that uses them. Failures throw std::system_error of
// GraphicsErrCategory: OutOfVideoMemory and OutOfHostMemory when memory runs out,
// InvalidArgument for misuse, UnsupportedFormat, DeviceLost, DriverFailure.
//
// Every object made by the device must be destroyed before it.
class Device {
  public:
    // The device of that name, or the first discrete one (else the first) without a name.
    explicit Device(AbstractGraphicsApi& api, const char* name = nullptr);
    ~Device();

    Device(const Device&)            = delete;
    Device& operator=(const Device&) = delete;

    const AbstractGraphicsApi::Props& properties() const;

    // SPIR-V programs and pipelines.
    Shader shader(const void* data, size_t size);
    // SPIR-V that lives as long as the process (linked into the executable): the driver's module
    // is made from it on the first pipeline that uses it.
    Shader         embeddedShader(const void* data, size_t size);
    RenderPipeline pipeline(Topology t, const RenderState& st, const Shader& vs, const Shader& fs);
    // With tessellation: the topology's primitives are patches of its vertex count.
    RenderPipeline  pipeline(Topology t, const RenderState& st, const Shader& vs, const Shader& tc, const Shader& te,
                             const Shader& fs);
    ComputePipeline pipeline(const Shader& cs);
    // Makes the render pipeline for framebuffers of these colour formats (no depth) now, on the
    // calling thread, instead of at its first draw into such a framebuffer: a thread that
    // draws with it later finds it made. Nothing when it is made already.
    void          buildPipeline(const RenderPipeline& p, std::span<const TextureFormat> colour);
    DescriptorSet descriptors(const RenderPipeline& p);
    DescriptorSet descriptors(const ComputePipeline& p);

    // Textures. Texels are tightly packed rows in the format's reported layout (three
    // components for the three-component formats); with mips the chain is generated. An upload
    // does not wait for its copy: work submitted later runs after it on the one queue.
    Attachment attachment(TextureFormat f, uint32_t w, uint32_t h, bool mips = false);
    ZBuffer    zbuffer(TextureFormat f, uint32_t w, uint32_t h);
    Texture2d  texture(TextureFormat f, uint32_t w, uint32_t h, const void* texels, bool mips = false);
    // An image in its own format (pixmap formats map one to one onto formats 1 to 12)...
    Texture2d texture(const Pixmap& p, bool mips = true);
    // ...or converted into another colour format.
    Texture2d texture(const Pixmap& p, TextureFormat f, bool mips = true);
    // Several textures at once, as texture() makes each: their texels pass through one staging
    // buffer and one submission, where one texture at a time would pay a submission and a staging
    // buffer each. The call does not wait for the copies (work submitted later runs after them); the
    // staging memory is freed when they are done. The textures come in the order of `uploads`.
    struct TextureUpload {
        TextureFormat format = TextureFormat::RGBA8;
        uint32_t      w      = 0;
        uint32_t      h      = 0;
        const void*   texels = nullptr;
        bool          mips   = false;
        // With mips: `texels` hold every level of the chain, largest first, each tightly packed
        // (mipChainRgba8 makes them), and the device fills no level itself.
        bool chainGiven = false;
        // How every sampler binding sees the stored components, before its own mapping: a
        // picture kept in fewer components than it shows (packOpaqueRgba8) is read as it was.
        ComponentMapping read = {};
    };
    std::vector<Texture2d> textures(std::span<const TextureUpload> uploads);

    // Buffers. A count of zero gives an empty buffer.
    template <class T>
    VertexBuffer<T> vbo(const T* data, size_t count) {
      return VertexBuffer<T>(buffer(BufferKind::Vertex, BufferHeap::Device, data, count * sizeof(T)),
                             count * sizeof(T));
    }
    template <class T>
    VertexBuffer<T> vbo(const std::vector<T>& v) {
      return vbo(v.data(), v.size());
    }
    // In another heap: an upload-heap buffer is rewritten in place by update() every frame.
    template <class T>
    VertexBuffer<T> vbo(BufferHeap heap, const T* data, size_t count) {
      return VertexBuffer<T>(buffer(BufferKind::Vertex, heap, data, count * sizeof(T)), count * sizeof(T));
    }
    template <class T>
    IndexBuffer<T> ibo(const T* data, size_t count) {
      return IndexBuffer<T>(buffer(BufferKind::Index, BufferHeap::Device, data, count * sizeof(T)), count * sizeof(T));
    }
    template <class T>
    IndexBuffer<T> ibo(const std::vector<T>& v) {
      return ibo(v.data(), v.size());
    }
    // Storage buffer of `size` bytes with initial data (zeros when data is null).
    StorageBuffer ssbo(BufferHeap heap, const void* data, size_t size);
    StorageBuffer ssbo(const void* data, size_t size) { return ssbo(BufferHeap::Device, data, size); }
    // Uniform buffer in upload memory. Throws TooLargeUbo beyond the device's uniform-buffer range.
    template <class T>
    UniformBuffer<T> ubo(const T& value) {
      return UniformBuffer<T>(buffer(BufferKind::Uniform, BufferHeap::Upload, &value, sizeof(T)), sizeof(T));
    }
    // The same in a buffer of `size` bytes (at least sizeof(T)); the bytes after the value are zero.
    template <class T>
    UniformBuffer<T> ubo(const T& value, size_t size) {
      if(size < sizeof(T))
        size = sizeof(T);
      return UniformBuffer<T>(uniformBuffer(&value, sizeof(T), size), size);
    }

    // The pipeline cache, kept between runs: usePipelineCache offers an earlier run's data, before
    // the first pipeline is built; data of another driver or device, or data the driver refuses,
    // is not used and the cache starts empty (false). pipelineCacheData is what the driver keeps
    // of the pipelines built so far, to hand to the next run.
    bool                 usePipelineCache(const std::vector<uint8_t>& data);
    std::vector<uint8_t> pipelineCacheData() const;

    // Submission.
    CommandBuffer commandBuffer();
    Fence         fence();
    void          submit(const CommandBuffer& cmd, Fence& fence);
    // Shows the swapchain's current image, drawn by a submission made before. Throws
    // SwapchainSuboptimal when the swapchain no longer fits its window; reset it then. False
    // when the presentation has to wait for other threads' work on a software device (it
    // would block this thread until the queue drains): the image stays acquired, and a later
    // call presents it (Swapchain::presentPending). evenIfBusy presents in any case (and may
    // then wait for the queue).
    bool present(Swapchain& sw, bool evenIfBusy = false);
    void waitIdle();
    // The wait of destructors and other teardown: never throws. A lost device is recorded as
    // lost (its objects are then released at once) and the call returns.
    void waitIdleForTeardown() noexcept;
    // Whether every submission made so far has finished; never waits.
    bool isIdle();
    // Waits for every submission made so far, at most timeoutMs; false when they are not done.
    bool waitSubmitted(uint64_t timeoutMs);
    // Waits until every frame drawn into a swapchain image has been presented (or dropped with
    // its swapchain), at most timeoutMs; false when one still waits. For threads whose long GPU
    // work goes to the queue in pieces: waiting here between them leaves the queue idle for a
    // presentation that needs it so (a software device's).
    bool waitFramesPresented(uint64_t timeoutMs);
    // What the device has done since it was created, for measurements: queue submissions (a
    // submit of command buffers, with the layout changes it carries) and waits on the fences of
    // submitted work (the device's own waits for uploads and read-backs are not counted), and
    // blocks of device memory allocated for buffers and textures (staging memory included).
    // Texture memory is also counted in bytes: what is held now (freed once the last submission
    // that used it has finished), the most held at once since the last resetTexturePeak(), and
    // the bytes of every texture made, so that a piece of work can be bounded by what it adds.
    struct Counters {
        uint64_t submissions       = 0;
        uint64_t fenceWaits        = 0;
        uint64_t memoryAllocations = 0;
        uint64_t textures          = 0;
        uint64_t textureBytesMade  = 0;
        uint64_t textureBytesHeld  = 0;
        uint64_t textureBytesPeak  = 0;
        // Render pipelines made for the formats of a framebuffer (the driver compiles their
        // programs then), at a draw or by buildPipeline.
        uint64_t pipelinesBuilt = 0;
    };
    Counters counters() const;
    // Starts the peak of texture memory afresh from what is held now.
    void resetTexturePeak();
    // Frees the staging buffers kept for reuse (none is in use while kept), for a program that
    // has gone idle; returns their bytes. Later transfers allocate afresh.
    size_t releaseSpareStaging();

    // Read-back; waits for the work submitted before the call. Texels come in the format's
    // reported layout.
    std::vector<uint8_t> readTexels(const Texture2d& t, uint32_t mip = 0);
    // As an image of the texture's format (RGBA16F comes back as 32-bit float).
    Pixmap readPixels(const Texture2d& t, uint32_t mip = 0);
    // The same into the caller's image, whose memory is reused when it already has the size
    // and format; repeated read-backs then allocate nothing.
    void readPixels(const Texture2d& t, Pixmap& into, uint32_t mip = 0);
    void readBytes(const StorageBuffer& b, void* out, size_t size, size_t offset = 0);

  private:
    // Copies one mip level to host memory and hands `consume` its texels, in the stored
    // format, while the staging memory is mapped.
    void readBack(const Texture2d& t, uint32_t mip,
                  const std::function<void(TextureFormat stored, const void* texels, size_t count)>& consume);

    enum class BufferKind : uint8_t { Vertex, Index, Storage, Uniform };
    std::shared_ptr<Detail::VBuffer> buffer(BufferKind kind, BufferHeap heap, const void* data, size_t size);
    std::shared_ptr<Detail::VBuffer> uniformBuffer(const void* data, size_t dataSize, size_t size);

    Detail::VDevice& vdevice() { return *impl; }

    std::unique_ptr<Detail::VDevice> impl;
    friend class Swapchain;
    friend class BufferPack;
    friend void injectAllocationFailures(Device& device, uint32_t count);
    friend void limitUniformBuffers(Device& device, size_t maxRange);
    friend void injectDeviceLoss(Device& device);
    friend void reportStuckWaitsAfter(Device& device, std::chrono::milliseconds bound);
    friend class QueueHold;
};

}
