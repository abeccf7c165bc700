#pragma once

#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/vulkan/vdescriptorset.h"
#include "platform/gfx/vulkan/vpipeline.h"

#include <vulkan/vulkan.h>

#include <memory>
#include <vector>

namespace Tempest::Detail {

class VTexture;
class VBuffer;
struct PresentLink;

// The bytes of a buffer handle: a whole buffer, or one range of a shared one.
struct BufferRange {
    VBuffer*     buffer = nullptr;
    VkDeviceSize first  = 0;
    VkDeviceSize bytes  = 0;
};

// A command buffer with a pool of its own: a buffer belongs to one thread while it records,
// and pools are not thread-safe, so sharing a pool between buffers would need a lock.
class VCommandBuffer {
  public:
    explicit VCommandBuffer(VDevice& dev);
    ~VCommandBuffer();

    VCommandBuffer(const VCommandBuffer&)            = delete;
    VCommandBuffer& operator=(const VCommandBuffer&) = delete;

    void begin();
    void end() noexcept;

    void setFramebuffer(std::initializer_list<ColorTarget> rt, const DepthTarget* zb);
    void endPass();
    void bind(VRenderPipeline& p, VDescriptorSet* d, const void* push, size_t size);
    void bind(VComputePipeline& p, const std::shared_ptr<VDescriptorSet>& d, const void* push, size_t size);
    void setViewport(int x, int y, int w, int h);
    void setScissor(int x, int y, int w, int h);
    // The rectangle later render passes into framebuffers of exactly fbW x fbH cover (w = 0:
    // the whole framebuffer again); see Encoder::setRenderArea.
    void setRenderArea(uint32_t fullW, uint32_t fullH, int x, int y, int w, int h);
    // The rectangle of a larger image later render passes into framebuffers of exactly w x h
    // stand for (w = 0: none); see Encoder::setWindow.
    void setWindow(uint32_t fullW, uint32_t fullH, int x, int y, uint32_t w, uint32_t h);
    void draw(const BufferRange& vbo, size_t stride, size_t offset, size_t count);
    void drawIndexed(const BufferRange& vbo, size_t stride, const BufferRange& ibo, size_t indexSize, size_t offset,
                     size_t count);
    void dispatch(size_t x, size_t y, size_t z);
    void dispatchThreads(size_t w, size_t h, size_t d);
    void generateMipmaps(VTexture& tex);
    void copyRect(VTexture& src, int sx, int sy, VTexture& dst, int dx, int dy, uint32_t w, uint32_t h);

    // Throws when the buffer cannot be submitted (still recording, never recorded, failed, or
    // already submitted since it was recorded).
    void checkSubmittable() const;
    void submitted(uint64_t value);

    // The swapchain images drawn into since begin(): the submission waits for their acquisition
    // and signals their presentation.
    const std::vector<std::shared_ptr<PresentLink>>& presented() const { return presents; }
    // The texels of the render passes (their area times their colour targets) and compute grids
    // recorded since begin(): a measure of the work the buffer holds.
    uint64_t texelsRecorded() const { return texels; }

    VDevice&        dev;
    VkCommandPool   pool       = VK_NULL_HANDLE;
    VkCommandBuffer cmd        = VK_NULL_HANDLE;
    uint64_t        lastSubmit = 0;

  private:
    void requireRecording() const;
    // Binds the vertex buffer for a draw of `count` vertices; false when there is nothing to draw.
    bool bindVertices(const BufferRange& vbo, size_t stride, size_t count);
    void bindCommon(VkPipelineBindPoint point, VPipelineLayout& layout, VDescriptorSet* d, const void* push,
                    size_t size);

    bool recording = false;
    bool recorded  = false;
    // Recorded for one submission: the device destroys what a buffer uses once the submissions
    // made before the owner let go have finished, so a second run could reach destroyed objects.
    bool     consumed  = false;
    VkResult endResult = VK_SUCCESS;

    bool                                   inPass = false;
    std::vector<std::shared_ptr<VTexture>> colour;
    std::shared_ptr<VTexture>              depth;
    FramebufferFormats                     formats;
    uint32_t                               fbW    = 0;
    uint32_t                               fbH    = 0;
    uint64_t                               texels = 0;
    struct Area {
        uint32_t fullW = 0, fullH = 0;
        VkRect2D rect = {};
    } area;
    struct Window {
        uint32_t fullW = 0, fullH = 0;
        int32_t  x = 0, y = 0;
        uint32_t w = 0, h = 0;
    } window;

    std::vector<std::shared_ptr<PresentLink>> presents;

    VRenderPipeline*                renderPipe  = nullptr;
    VComputePipeline*               computePipe = nullptr;
    std::shared_ptr<VDescriptorSet> computeSet;
};

// Fills mip levels 1.. of tex from level 0 by blits; level 0 comes in `mip0Layout`, every level
// leaves in the shader-read layout.
void recordMipChain(VkCommandBuffer cmd, VTexture& tex, VkImageLayout mip0Layout);

}
