#pragma once

#include "gpu/gpucontext.h"
#include "gpu/rendertarget.h"
#include "platform/gfx/device.h"
#include "platform/image/pixmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Runs single GPU passes synchronously on the calling thread: every pass records the exec's one
// command buffer, submits it against the exec's fence and waits, so its result can be used or
// read back on the next line. An exec belongs to one thread; each thread that draws owns its own.
class GpuExec {
  public:
    // Where a pass draws: a pooled render target or a bare attachment.
    class Target {
      public:
        Target(Tempest::Attachment& a) : att(&a) {}
        Target(RenderTarget& t) : att(&t.attachment()) {}
        Tempest::Attachment& attachment() const { return *att; }

      private:
        Tempest::Attachment* att;
    };

    // A viewport rectangle of a target, in pixels.
    struct Rect {
      int32_t x = 0;
      int32_t y = 0;
      int32_t w = 0;
      int32_t h = 0;
    };

    // Texture i of a pass is bound at binding i of its descriptor set.
    using Textures = std::vector<Tempest::Texture2d>;

    explicit GpuExec(const GpuContext& context);
    virtual ~GpuExec();

    GpuExec(const GpuExec&)            = delete;
    GpuExec& operator=(const GpuExec&) = delete;

    // The format of the targets the exec creates itself (its format code, see textureFormatOf).
    uint16_t options() const { return optionWord; }

    // One full-screen pass of `pipeline` into `target`: textures bound in list order with the
    // sampler and the one-component rule, the push block copied byte for byte (none when size is
    // 0), the quad drawn once. keep chooses whether the target's contents are loaded or discarded.
    void drawFullscreen(Target target, const Textures& textures, const void* push, size_t size,
                        const Tempest::RenderPipeline& pipeline, const Tempest::Sampler& sampler, bool keep);
    template<class Block>
    void drawFullscreen(Target target, const Textures& textures, const Block& push, const Tempest::RenderPipeline& pipeline,
                        const Tempest::Sampler& sampler, bool keep) {
      drawFullscreen(target, textures, &push, sizeof(Block), pipeline, sampler, keep);
    }
    void drawTextures(Target target, const Textures& textures, const Tempest::RenderPipeline& pipeline,
                      const Tempest::Sampler& sampler, bool keep);

    // Fills the whole target with one colour.
    void clear(Target target, const std::array<float, 4>& color);
    // Copies a texture over the whole target (trilinear). One-component textures read as
    // (r, r, r, 1), two-component ones as (r, r, r, g).
    void copyTexture(Target target, const Tempest::Texture2d& texture);
    // As copyTexture, with alpha 1.
    void setAlpha(Target target, const Tempest::Texture2d& texture);
    // Copies with anisotropic filtering and the components as they are.
    void blitAnisotropic(Target target, const Tempest::Texture2d& texture);
    // As blitAnisotropic, then fills the target's mip chain in the same submission.
    void blitMipmapped(Target target, const Tempest::Texture2d& texture);
    // Draws the texture into one rectangle of the target (bilinear); with clearFirst the rest of
    // the target becomes (0, 0, 0, 1), otherwise it keeps its contents.
    void blitRect(Target target, const Tempest::Texture2d& texture, const Rect& rect, bool clearFirst);
    // The RGBA value of the texture's first texel (top-left in texture space).
    std::array<float, 4> readPixel(const Tempest::Texture2d& texture);

    // Uploads the image (without mipmaps) and copies it into target; a target of another size is
    // replaced first by a pool target of the exec's format, the old one returning to the pool.
    void uploadPixmap(RenderTarget& target, const Tempest::Pixmap& pixmap);
    // The same in an explicit format; a target of another format is replaced as well.
    void uploadPixmap(RenderTarget& target, Tempest::TextureFormat format, const Tempest::Pixmap& pixmap);

    // A pool target of the exec's format, cleared to (0, 0, 0, 0).
    RenderTarget makeCleared(RenderTarget::Size size);
    // A pool target of the exec's format, cleared to (1, 1, 1, 1) with ones, else (0, 0, 0, 0).
    RenderTarget makeFilled(uint32_t w, uint32_t h, bool ones);

    // The sampler a texture of that format is bound with: one-component formats read red in all
    // four components.
    static Tempest::Sampler samplerFor(const Tempest::Texture2d& texture, const Tempest::Sampler& sampler);

  protected:
    // Records one pass into the exec's command buffer, submits it and waits for it.
    template<class Record>
    void submit(Record&& record);

    const GpuContext&   ctx;
    Tempest::Device&    device;
    const PipelineLibrary& pipelines;

  private:
    Tempest::TextureFormat ownFormat() const;
    void copyWithGreyRule(Target target, const Tempest::Texture2d& texture, const Tempest::RenderPipeline& pipeline);

    uint16_t               optionWord = 0x0300;
    Tempest::CommandBuffer cmd;
    Tempest::Fence         fence;
};

template<class Record>
void GpuExec::submit(Record&& record) {
  {
    auto enc = cmd.startEncoding(device);
    record(enc);
  }
  device.submit(cmd, fence);
  fence.wait();
}
