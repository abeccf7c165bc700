/*
 * Turns the device's public calls into work on the Vulkan device behind it and wraps the results
 * in handles. Uploads convert texels into staging memory and submit a copy without waiting for it;
 * read-backs run a copy the other way and hand the mapped bytes to a callback. Submitting a
 * command buffer also ties it to the swapchain images it drew and gives the caller's fence the
 * value to wait for. The free functions and the queue hold at the end provoke faults and stalls on
 * purpose.
 */
#include "platform/gfx/device.h"
#include "platform/gfx/faultinjection.h"

#include "platform/core/errors.h"
#include "platform/gfx/texelconversion.h"
#include "platform/gfx/vulkan/vbuffer.h"
#include "platform/gfx/vulkan/vcommandbuffer.h"
#include "platform/gfx/vulkan/vdescriptorset.h"
#include "platform/gfx/vulkan/vdevice.h"
#include "platform/gfx/vulkan/vkcheck.h"
#include "platform/gfx/vulkan/vpipeline.h"
#include "platform/gfx/vulkan/vswapchain.h"
#include "platform/gfx/vulkan/vtexture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Tempest {

namespace {

[[noreturn]] void invalid(const std::string& what) {
  throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), what);
}

// Guards handles that may be empty: gives a reference that lives as long as the handle keeps the
// object, or throws InvalidArgument with the given text.
template <class T>
T& checked(const std::shared_ptr<T>& p, const char* what) {
  if(p == nullptr)
    invalid(what);
  return *p;
}

// Pixmap formats count from 0 and texture formats from 1, so 0 becomes 1 and 11 becomes 12.
// Reordering either enumeration breaks the cast.
TextureFormat textureFormatOf(Pixmap::Format f) {
  // The pixmap formats list the same twelve formats in the same order.
  return TextureFormat(uint8_t(f) + 1);
}

Pixmap::Format pixmapFormatOf(TextureFormat f) {
  // Half floats have no pixmap format and are widened to 32-bit float. The subtraction below holds
  // for texture formats 1 to 12, so this case has to be caught first.
  if(f == TextureFormat::RGBA16F)
    return Pixmap::Format::RGBA32F;
  return Pixmap::Format(uint8_t(f) - 1);
}

}

Device::Device(AbstractGraphicsApi& api, const char* name) : impl(api.createDevice(name)) {}

Device::~Device() = default;

const AbstractGraphicsApi::Props& Device::properties() const { return impl->props; }

bool Device::usePipelineCache(const std::vector<uint8_t>& data) { return impl->usePipelineCache(data); }

std::vector<uint8_t> Device::pipelineCacheData() const { return impl->pipelineCacheData(); }

Shader Device::shader(const void* data, size_t size) {
  return Shader(std::make_shared<Detail::VShader>(*impl, data, size));
}

Shader Device::embeddedShader(const void* data, size_t size) {
  return Shader(std::make_shared<Detail::VShader>(*impl, data, size, true));
}

RenderPipeline Device::pipeline(Topology t, const RenderState& st, const Shader& vs, const Shader& fs) {
  return RenderPipeline(std::make_shared<Detail::VRenderPipeline>(*impl, t, st, std::vector{vs.impl, fs.impl}));
}

RenderPipeline Device::pipeline(Topology t, const RenderState& st, const Shader& vs, const Shader& tc, const Shader& te,
                                const Shader& fs) {
  // The programs go in stage order: vertex, tessellation control, tessellation evaluation,
  // fragment.
  return RenderPipeline(
      std::make_shared<Detail::VRenderPipeline>(*impl, t, st, std::vector{vs.impl, tc.impl, te.impl, fs.impl}));
}

ComputePipeline Device::pipeline(const Shader& cs) {
  return ComputePipeline(std::make_shared<Detail::VComputePipeline>(*impl, cs.impl));
}

void Device::buildPipeline(const RenderPipeline& p, std::span<const TextureFormat> colour) {
  Detail::FramebufferFormats fb;
  for(TextureFormat f : colour)
    fb.colour.push_back(Detail::vkFormatOf(f));
  // The result is not used here: the call is made so that the pipeline holds the variant for these
  // formats before a draw asks for it. No depth format is set, so a pass with a depth buffer needs
  // another variant.
  checked(p.impl, "empty render pipeline").variant(fb);
}

DescriptorSet Device::descriptors(const RenderPipeline& p) {
  return DescriptorSet(
      std::make_shared<Detail::VDescriptorSet>(*impl, checked(p.impl, "empty render pipeline").layout));
}

DescriptorSet Device::descriptors(const ComputePipeline& p) {
  return DescriptorSet(
      std::make_shared<Detail::VDescriptorSet>(*impl, checked(p.impl, "empty compute pipeline").layout));
}

Attachment Device::attachment(TextureFormat f, uint32_t w, uint32_t h, bool mips) {
  if(isDepthFormat(f))
    invalid("a depth format is not a colour attachment");
  auto t = std::make_shared<Detail::VTexture>(*impl, f, w, h, mips ? Detail::fullMipCount(w, h) : 1,
                                              Detail::TextureKind::Attachment);
  // Read-back names the resting layout as the old one in its barrier, so an attachment that was
  // never drawn to needs its layout set up here. Sampled textures get theirs from their upload
  // instead.
  impl->initLayout(t);
  return Attachment(Texture2d(std::move(t)));
}

ZBuffer Device::zbuffer(TextureFormat f, uint32_t w, uint32_t h) {
  if(!isDepthFormat(f))
    invalid(std::string("not a depth format: ") + formatName(f));
  auto t = std::make_shared<Detail::VTexture>(*impl, f, w, h, 1, Detail::TextureKind::Depth);
  impl->initLayout(t);
  return ZBuffer(Texture2d(std::move(t)));
}

namespace {

// Called before any texture or staging memory is made, so one bad entry in a batch throws with
// nothing allocated.
void checkUpload(const Device::TextureUpload& u) {
  if(isDepthFormat(u.format))
    invalid("a depth format is not a texture");
  if(u.texels == nullptr)
    invalid("texture without texels");
  if(u.chainGiven && !u.mips)
    invalid("a mip chain for a texture without mips");
}

// Every texture's texels at an offset that suits any stored texel size (at most 16 bytes).
constexpr size_t StagingAlign = 16;

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16, 20 becomes 32.
size_t alignedStaging(size_t bytes) { return (bytes + StagingAlign - 1) / StagingAlign * StagingAlign; }

// The levels the texels of `u` hold: one, or the whole chain.
uint32_t givenLevels(const Device::TextureUpload& u, const Detail::VTexture& t) { return u.chainGiven ? t.mips : 1; }

// Walks the first `levels` levels of `t` as they lie in staging memory, each at an aligned offset
// from the first: visit(level, w, h, offset). Returns the bytes they take.
template <class Visit>
size_t walkStagedLevels(const Detail::VTexture& t, uint32_t levels, Visit&& visit) {
  // For 5x3 texels stored in 4 bytes, level 0 has 60 bytes at offset 0 and takes 64; level 1 is
  // 2x1 at offset 64 and takes 16; level 2 is 1x1 at offset 80 and takes 16. Three levels thus
  // return 96.
  size_t   offset = 0;
  uint32_t w = t.w, h = t.h;
  for(uint32_t level = 0; level < levels; ++level) {
    visit(level, w, h, offset);
    offset += alignedStaging(size_t(w) * h * bytesPerPixel(t.stored));
    // Halving rounds down and stops at one, as Vulkan sizes mip levels: 4x1 is followed by 2x1 and
    // 1x1. Any other rounding would make the copy regions disagree with the image.
    w = std::max(w / 2, 1u);
    h = std::max(h / 2, 1u);
  }
  return offset;
}

// Measures by the same walk that later places the texels and builds the copy regions, so the size
// and the layout cannot drift apart.
size_t stagingBytes(const Device::TextureUpload& u, const Detail::VTexture& t) {
  return walkStagedLevels(t, givenLevels(u, t), [](uint32_t, uint32_t, uint32_t, size_t) {});
}

// Converts the given levels of `u` into the staging memory at `into`, laid out as stagingBytes counts.
void stageTexels(const Device::TextureUpload& u, const Detail::VTexture& t, uint8_t* into) {
  // The source is packed without gaps in the caller's format, while the destination follows
  // aligned offsets in the stored format. The pointer therefore advances by the unaligned size,
  // and the levels have to be visited largest first.
  const auto* from = static_cast<const uint8_t*>(u.texels);
  walkStagedLevels(t, givenLevels(u, t), [&](uint32_t, uint32_t w, uint32_t h, size_t offset) {
    const size_t count = size_t(w) * h;
    convertTexels(u.format, from, t.stored, into + offset, count);
    from += count * bytesPerPixel(u.format);
  });
}

std::shared_ptr<Detail::VTexture> sampledTexture(Detail::VDevice& dev, const Device::TextureUpload& u) {
  auto t    = std::make_shared<Detail::VTexture>(dev, u.format, u.w, u.h, u.mips ? Detail::fullMipCount(u.w, u.h) : 1,
                                              Detail::TextureKind::Sampled);
  // Set while the texture is still local, before a descriptor set can bind it.
  t->readAs = u.read;
  return t;
}

// Copies the `levels` staged at `offset` of the staging buffer (as stageTexels lays them out)
// into the new texture, makes the rest of its mip chain and leaves it in its resting layout.
void recordUpload(VkCommandBuffer cmd, const Detail::VBuffer& stage, size_t offset, uint32_t levels,
                  Detail::VTexture& t) {
  // The old layout is undefined because a new image has no contents to keep. All levels move at
  // once, including those not copied, since the rest of the chain is written next.
  Detail::imageBarrier(cmd, t.image, t.aspect, 0, t.mips, VK_IMAGE_LAYOUT_UNDEFINED,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  std::vector<VkBufferImageCopy> regions(levels);
  walkStagedLevels(t, levels, [&](uint32_t level, uint32_t w, uint32_t h, size_t at) {
    // Row length and image height stay zero, which Vulkan takes as tightly packed rows, the way
    // the texels were staged.
    regions[level].bufferOffset     = VkDeviceSize(offset + at);
    regions[level].imageSubresource = {t.aspect, level, 0, 1};
    regions[level].imageExtent      = {w, h, 1};
  });
  vkCmdCopyBufferToImage(cmd, stage.buffer, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, levels, regions.data());
  // A 4x4 texture with mips has three levels: with one given, 1 < 3 and the others are made from
  // it; with the whole chain given, or without mips, only the final layout change is left.
  if(levels < t.mips)
    Detail::recordMipChain(cmd, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  else
    Detail::imageBarrier(cmd, t.image, t.aspect, 0, t.mips, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, t.restingLayout());
}

}

Texture2d Device::texture(TextureFormat f, uint32_t w, uint32_t h, const void* texels, bool mips) {
  // The fields left out keep their defaults: only level 0 is given, and the components are read
  // unmapped.
  const TextureUpload u{f, w, h, texels, mips};
  checkUpload(u);
  auto         t     = sampledTexture(*impl, u);
  const size_t count = size_t(w) * h;
  // Sized by the stored format, which may take more bytes per texel than the format the caller's
  // texels are in.
  auto         stage = impl->acquireStaging(count * bytesPerPixel(t->stored), Detail::MemoryHeap::Upload);
  convertTexels(f, texels, t->stored, stage->mem.mapped, count);
  // No wait: whatever uses the texture is submitted later to the same queue. The staging buffer
  // goes back to the cache once the copy is done.
  impl->submitOneShot([&](VkCommandBuffer cmd) { recordUpload(cmd, *stage, 0, 1, *t); }, {}, {stage});
  return Texture2d(std::move(t));
}

std::vector<Texture2d> Device::textures(std::span<const TextureUpload> uploads) {
  for(const auto& u : uploads)
    checkUpload(u);
  // Returns before staging memory of zero bytes would be asked for.
  if(uploads.empty())
    return {};
  std::vector<std::shared_ptr<Detail::VTexture>> made;
  std::vector<size_t>                            offsets;
  made.reserve(uploads.size());
  offsets.reserve(uploads.size());
  size_t total = 0;
  for(const auto& u : uploads) {
    made.push_back(sampledTexture(*impl, u));
    offsets.push_back(total);
    // Each size is a sum of multiples of 16, so every texture starts aligned. A single-level 5x5
    // texture of 4-byte texels has 100 bytes and takes 112, and the next one begins at 112.
    total += stagingBytes(u, *made.back());
  }

  auto  stage  = impl->acquireStaging(total, Detail::MemoryHeap::Upload);
  auto* mapped = static_cast<uint8_t*>(stage->mem.mapped);
  for(size_t i = 0; i < made.size(); ++i)
    stageTexels(uploads[i], *made[i], mapped + offsets[i]);
  // No wait: whatever uses the textures is submitted later to the same queue. The staging
  // memory of such a burst is freed once the copies are done rather than kept for reuse.
  impl->submitOneShot(
      [&](VkCommandBuffer cmd) {
        // The recording refers to locals of this function, so it has to run before submitOneShot
        // returns and must not be kept for later.
        for(size_t i = 0; i < made.size(); ++i)
          recordUpload(cmd, *stage, offsets[i], givenLevels(uploads[i], *made[i]), *made[i]);
      },
      {stage});
  std::vector<Texture2d> out;
  out.reserve(made.size());
  for(auto& t : made)
    out.push_back(Texture2d(std::move(t)));
  return out;
}

Texture2d Device::texture(const Pixmap& p, bool mips) {
  if(p.isEmpty())
    invalid("texture from an empty image");
  return texture(textureFormatOf(p.format()), p.w(), p.h(), p.data(), mips);
}

Texture2d Device::texture(const Pixmap& p, TextureFormat f, bool mips) {
  if(p.isEmpty())
    invalid("texture from an empty image");
  const TextureFormat own = textureFormatOf(p.format());
  if(own == f)
    return texture(f, p.w(), p.h(), p.data(), mips);
  // Checked before the format is used to size and convert the texels; the shortcut above needs no
  // check because pixmap formats are all colour formats.
  if(!isValid(f) || isDepthFormat(f))
    invalid(std::string("not a colour format: ") + formatName(f));
  const size_t         count = size_t(p.w()) * p.h();
  std::vector<uint8_t> texels(count * bytesPerPixel(f));
  convertTexels(own, p.data(), f, texels.data(), count);
  // The temporary texels may go on return: texture() has already converted them into staging
  // memory, even if the GPU copy is still pending.
  return texture(f, p.w(), p.h(), texels.data(), mips);
}

std::shared_ptr<Detail::VBuffer> Device::buffer(BufferKind kind, BufferHeap heap, const void* data, size_t size) {
  // Vulkan does not allow buffers of zero size, so the handle is given a null pointer and counts
  // as empty.
  if(size == 0)
    return nullptr;
  VkBufferUsageFlags usage = 0;
  switch(kind) {
  case BufferKind::Vertex:
    usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    break;
  case BufferKind::Index:
    usage = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    break;
  case BufferKind::Storage:
    usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    break;
  case BufferKind::Uniform:
    usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // Compared before anything is allocated, and against the device's properties, which
    // limitUniformBuffers can change.
    if(size > impl->props.ubo.maxRange)
      throw std::system_error(make_error_code(GraphicsErrc::TooLargeUbo), "uniform buffer of " + std::to_string(size) +
                                                                              " bytes, the device allows " +
                                                                              std::to_string(impl->props.ubo.maxRange));
    break;
  }
  // The heap is cast by value, so both heap enumerations must keep matching values.
  auto b = std::make_shared<Detail::VBuffer>(*impl, VkDeviceSize(size), usage, Detail::MemoryHeap(heap));
  // Without data the buffer is filled with zeros, so programs never read leftover memory.
  if(data != nullptr)
    b->uploadFirst(data, size);
  else
    b->fillZero();
  return b;
}

std::shared_ptr<Detail::VBuffer> Device::uniformBuffer(const void* data, size_t dataSize, size_t size) {
  // Zeroing the whole block first leaves the tail defined: a 20-byte value in a 32-byte buffer is
  // followed by 12 zero bytes. The minimum keeps the copy inside the block if the value is the
  // larger.
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(bytes.data(), data, std::min(dataSize, size));
  return buffer(BufferKind::Uniform, BufferHeap::Upload, bytes.data(), size);
}

StorageBuffer Device::ssbo(BufferHeap heap, const void* data, size_t size) {
  return StorageBuffer(buffer(BufferKind::Storage, heap, data, size), size, heap);
}

CommandBuffer Device::commandBuffer() { return CommandBuffer(std::make_shared<Detail::VCommandBuffer>(*impl)); }

// The fence knows its device but belongs to no submission yet; submit() gives it the value to wait
// for.
Fence Device::fence() {
  Fence f;
  f.dev = impl.get();
  return f;
}

void Device::submit(const CommandBuffer& cmd, Fence& fence) {
  auto& c = checked(cmd.impl, "empty command buffer");
  c.checkSubmittable();
  const VkCommandBuffer    vc = c.cmd;
  std::vector<VkSemaphore> waits, signals;
  // Each swapchain image drawn adds a pair: the GPU waits until the image is acquired, and signals
  // when it is rendered so that presentation can follow.
  for(auto& link : c.presented()) {
    waits.push_back(link->acquired);
    signals.push_back(link->rendered);
  }
  // The value names this submission; the swapchain images, the command buffer and the fence all
  // record it below. The images are updated only after this call, so if it throws they keep their
  // acquire semaphores.
  const uint64_t v = impl->submit({&vc, 1}, waits, signals);
  for(auto& link : c.presented()) {
    // Waited on once: the next acquisition brings a new semaphore.
    link->acquired    = VK_NULL_HANDLE;
    link->submittedAt = v;
    impl->frameDrawn();
  }
  c.submitted(v);
  fence.dev   = impl.get();
  fence.value = v;
}

// Each value is loaded by itself, so while other threads work the set need not describe a single
// moment.
Device::Counters Device::counters() const {
  return Counters{impl->submitCount.load(std::memory_order_relaxed),
                  impl->fenceWaitCount.load(std::memory_order_relaxed),
                  impl->allocationCount.load(std::memory_order_relaxed),
                  impl->textureCount.load(std::memory_order_relaxed),
                  impl->textureBytesMade.load(std::memory_order_relaxed),
                  impl->textureBytesHeld.load(),
                  impl->textureBytesPeak.load(),
                  impl->pipelineCount.load(std::memory_order_relaxed)};
}

void Device::resetTexturePeak() { impl->textureBytesPeak.store(impl->textureBytesHeld.load()); }

bool Device::present(Swapchain& sw, bool evenIfBusy) { return sw.impl->present(evenIfBusy); }

size_t Device::releaseSpareStaging() { return size_t(impl->releaseSpareStaging()); }

bool Device::isIdle() { return impl->isIdle(); }

bool Device::waitSubmitted(uint64_t timeoutMs) {
  constexpr uint64_t NsPerMs = 1000000u;
  // Converts to nanoseconds and saturates: 5 becomes 5000000, while a timeout whose product would
  // not fit becomes the largest value instead of wrapping round to a short wait.
  return impl->waitSubmitted(timeoutMs >= UINT64_MAX / NsPerMs ? UINT64_MAX : timeoutMs * NsPerMs);
}

void Device::waitIdle() { impl->waitIdle(); }

bool Device::waitFramesPresented(uint64_t timeoutMs) {
  constexpr uint64_t NsPerMs = 1000000u;
  // The same saturating conversion as in waitSubmitted().
  return impl->waitFramesShown(timeoutMs >= UINT64_MAX / NsPerMs ? UINT64_MAX : timeoutMs * NsPerMs);
}

void Device::waitIdleForTeardown() noexcept { impl->waitIdleForTeardown(); }

void Device::readBack(const Texture2d& tex, uint32_t mip,
                      const std::function<void(TextureFormat, const void*, size_t)>& consume) {
  auto& t = checked(tex.impl, "empty texture");
  if(t.kind == Detail::TextureKind::Depth)
    invalid("depth buffers are not read back");
  // They belong to the window system and are made for drawing into only.
  if(t.present)
    invalid("swapchain images are not read back");
  // Also bounds the shifts below, since a level that exists is far smaller than the width of the
  // integer being shifted.
  if(mip >= t.mips)
    invalid("mip level " + std::to_string(mip) + " out of range");

  // Level 2 of a 10x3 texture is 2x1: 10 >> 2 is 2, and 3 >> 2 is 0, raised to 1.
  const uint32_t w     = std::max(t.w >> mip, 1u);
  const uint32_t h     = std::max(t.h >> mip, 1u);
  const size_t   count = size_t(w) * h;
  auto           stage = impl->acquireStaging(count * bytesPerPixel(t.stored), Detail::MemoryHeap::Readback);
  // This has to be the waiting kind of submission, unlike the uploads: the staging memory is read
  // right after it returns.
  impl->runOneShot([&](VkCommandBuffer cmd) {
    // Only the requested level changes layout, and it returns to the resting layout after the
    // copy, which is what later barriers expect to find.
    Detail::imageBarrier(cmd, t.image, t.aspect, mip, 1, t.restingLayout(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region = {};
    region.imageSubresource  = {t.aspect, mip, 0, 1};
    region.imageExtent       = {w, h, 1};
    vkCmdCopyImageToBuffer(cmd, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, stage->buffer, 1, &region);
    Detail::imageBarrier(cmd, t.image, t.aspect, mip, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t.restingLayout());
    // Waiting for the GPU does not by itself make the copy's writes visible to the host; this
    // barrier does.
    Detail::hostReadBarrier(cmd);
  });

  // Memory that is not coherent must be invalidated before the CPU reads it, or stale cache
  // contents could be seen. Naming the whole allocation avoids rounding a range to the device's
  // granularity.
  if(!stage->mem.coherent) {
    VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, stage->mem.memory, 0, VK_WHOLE_SIZE};
    Detail::vkCheck(vkInvalidateMappedMemoryRanges(impl->device, 1, &range), "vkInvalidateMappedMemoryRanges");
  }
  // The callback may throw, for instance when its output cannot be allocated. The staging buffer
  // is returned on both paths, so the callback must not keep the pointer it is given.
  try {
    consume(t.stored, stage->mem.mapped, count);
  } catch(...) {
    impl->releaseStaging(std::move(stage));
    throw;
  }
  impl->releaseStaging(std::move(stage));
}

std::vector<uint8_t> Device::readTexels(const Texture2d& tex, uint32_t mip) {
  const TextureFormat  format = tex.format();
  std::vector<uint8_t> out;
  readBack(tex, mip, [&](TextureFormat stored, const void* texels, size_t count) {
    // Some formats are stored in another layout than they report. Equal layouts are copied as
    // bytes; the others are converted back to the reported one.
    if(stored == format) {
      // Built from the range: no zero-fill of memory that is overwritten at once.
      const auto* begin = static_cast<const uint8_t*>(texels);
      out.assign(begin, begin + count * bytesPerPixel(format));
      return;
    }
    out.resize(count * bytesPerPixel(format));
    convertTexels(stored, texels, format, out.data(), count);
  });
  return out;
}

Pixmap Device::readPixels(const Texture2d& t, uint32_t mip) {
  Pixmap out;
  readPixels(t, out, mip);
  return out;
}

void Device::readPixels(const Texture2d& t, Pixmap& into, uint32_t mip) {
  const uint32_t       w  = std::max(t.w() >> mip, 1u);
  const uint32_t       h  = std::max(t.h() >> mip, 1u);
  const Pixmap::Format pf = pixmapFormatOf(t.format());
  readBack(t, mip, [&](TextureFormat stored, const void* texels, size_t count) {
    // Decided inside the callback, after read-back has made its checks and its copy, so a call
    // that fails there leaves the caller's image as it was.
    if(into.w() != w || into.h() != h || into.format() != pf)
      into = Pixmap(w, h, pf);
    convertTexels(stored, texels, textureFormatOf(pf), into.data(), count);
  });
}

void Device::readBytes(const StorageBuffer& b, void* out, size_t size, size_t offset) {
  auto& buf = checked(b.impl, "empty storage buffer");
  // Comparing with the remainder avoids overflow in offset + size, and testing the offset first
  // keeps the subtraction from wrapping. With 100 bytes, offset 60 and size 50 are refused,
  // because 50 > 40.
  if(offset > b.bytes || size > b.bytes - offset)
    invalid("buffer range out of bounds");
  // The caller's offset counts from the start of the handle's range; adding `first` turns it into
  // a position in the underlying buffer.
  buf.download(out, b.first + offset, size);
}

void injectAllocationFailures(Device& device, uint32_t count) {
  device.impl->injectAllocationFailures(count, VK_ERROR_OUT_OF_DEVICE_MEMORY);
}

// Affects uniform buffers made after the call; existing ones are not checked again.
void limitUniformBuffers(Device& device, size_t maxRange) { device.impl->props.ubo.maxRange = maxRange; }
void injectDeviceLoss(Device& device) { device.impl->injectDeviceLoss(); }
void reportStuckWaitsAfter(Device& device, std::chrono::milliseconds bound) {
  // The bound is kept in nanoseconds, in an atomic, so it can be changed while other threads are
  // running.
  device.impl->stuckWaitReportNs.store(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(bound).count()));
}

// The semaphore that holds the queue is kept as a 64-bit integer and cast back when it is
// released.
QueueHold::QueueHold(Device& device) : device(device) { gate = uint64_t(device.impl->holdQueue()); }

QueueHold::~QueueHold() { release(); }

void QueueHold::release() {
  // The exchange lets exactly one caller through, so the destructor does nothing after an explicit
  // release, and two threads releasing at once open the gate a single time.
  if(!released.exchange(true))
    device.impl->releaseHold(VkSemaphore(gate));
}

bool QueueHold::isReleased() const { return released.load(); }

}
