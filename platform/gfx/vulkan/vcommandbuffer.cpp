/*
 * Records rendering, compute and copy commands into one Vulkan command buffer and checks their use
 * before they reach the driver. A recording runs from begin() to end(), is submitted once, and
 * must be started again before the next submission; begin() first waits for the previous one.
 * Draws need a framebuffer and then a render pipeline, while compute, copies and mip generation
 * close the open pass. Colour targets, storage images and copied images sit in their resting
 * layout between uses, so each operation moves them out of it and back without tracking earlier
 * commands.
 */
#include "platform/gfx/vulkan/vcommandbuffer.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vbuffer.h"
#include "platform/gfx/vulkan/vkcheck.h"
#include "platform/gfx/vulkan/vtexture.h"

#include <algorithm>
#include <string>

namespace Tempest::Detail {

namespace {

[[noreturn]] void invalid(const std::string& what) {
  throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), what);
}

VkAttachmentLoadOp loadOp(AccessOp a) {
  switch(a) {
  case AccessOp::Discard:
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  case AccessOp::Preserve:
    return VK_ATTACHMENT_LOAD_OP_LOAD;
  case AccessOp::Clear:
    return VK_ATTACHMENT_LOAD_OP_CLEAR;
  }
  return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

// Only Preserve stores: Clear and Discard both leave the attachment's contents undefined after the
// pass.
VkAttachmentStoreOp storeOp(AccessOp a) {
  return a == AccessOp::Preserve ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// Rounds up: 17 items in groups of 8 give (17 + 7) / 8 = 3.
uint32_t ceilDiv(size_t n, uint32_t d) { return uint32_t((n + d - 1) / d); }

}

VCommandBuffer::VCommandBuffer(VDevice& dev) : dev(dev) {
  VkCommandPoolCreateInfo pinfo = {};
  pinfo.sType                   = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  pinfo.queueFamilyIndex        = dev.queueFamily;
  vkCheck(vkCreateCommandPool(dev.device, &pinfo, nullptr, &pool), "vkCreateCommandPool");

  VkCommandBufferAllocateInfo ainfo = {};
  ainfo.sType                       = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ainfo.commandPool                 = pool;
  ainfo.level                       = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ainfo.commandBufferCount          = 1;
  const VkResult r                  = vkAllocateCommandBuffers(dev.device, &ainfo, &cmd);
  // The destructor does not run when the constructor throws, so the pool is destroyed here.
  if(r != VK_SUCCESS) {
    vkDestroyCommandPool(dev.device, pool, nullptr);
    throwVkError(r, "vkAllocateCommandBuffers");
  }
  ++dev.liveObjects;
}

VCommandBuffer::~VCommandBuffer() {
  // Destroying the pool also frees the command buffer allocated from it. Both may still be
  // executing, hence the deferral.
  dev.retire([d = dev.device, p = pool]() { vkDestroyCommandPool(d, p, nullptr); });
  --dev.liveObjects;
}

void VCommandBuffer::begin() {
  if(recording)
    invalid("the command buffer is already being encoded");
  // A pool must not be reset while its command buffer is pending on the GPU. Zero means that
  // nothing was submitted yet.
  if(lastSubmit != 0)
    dev.wait(lastSubmit);
  vkCheck(vkResetCommandPool(dev.device, pool, 0), "vkResetCommandPool");
  VkCommandBufferBeginInfo info = {};
  info.sType                    = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  info.flags                    = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkCheck(vkBeginCommandBuffer(cmd, &info), "vkBeginCommandBuffer");
  // Buffers carry no layout, so no transition orders their use after earlier submissions: a
  // storage buffer written by the previous pass, or one still being read by it, needs this.
  // Images get the same from the transitions around each use.
  memoryBarrier(cmd);
  // Reached only once Vulkan has accepted the begin, so a failure above does not leave the object
  // marked as recording. The render area, window, bound pipelines and work count belong to one
  // recording and start afresh.
  recording   = true;
  recorded    = false;
  area        = {};
  window      = {};
  consumed    = false;
  endResult   = VK_SUCCESS;
  renderPipe  = nullptr;
  computePipe = nullptr;
  computeSet.reset();
  presents.clear();
  texels = 0;
}

// Cannot throw, so the result of vkEndCommandBuffer is kept for checkSubmittable() to report. A
// second call does nothing.
void VCommandBuffer::end() noexcept {
  if(!recording)
    return;
  endPass();
  // Lets the host read what these commands wrote, once the submission has finished.
  hostReadBarrier(cmd);
  endResult = vkEndCommandBuffer(cmd);
  recording = false;
  recorded  = true;
}

void VCommandBuffer::checkSubmittable() const {
  if(recording)
    invalid("a command buffer is submitted while it is still being encoded");
  if(!recorded)
    invalid("a command buffer is submitted without having been encoded");
  if(consumed)
    invalid("a command buffer is submitted again without having been encoded again");
  vkCheck(endResult, "vkEndCommandBuffer");
}

void VCommandBuffer::submitted(uint64_t value) {
  // The next begin() waits for this value before it reuses the pool.
  lastSubmit = value;
  consumed   = true;
}

void VCommandBuffer::requireRecording() const {
  if(!recording)
    invalid("the command buffer is not being encoded");
}

// Closes the open pass, gathers and checks the attachments, moves them into attachment layouts and
// begins a new pass with a default viewport and scissor. The attachments are checked before any
// command of the new pass is recorded. No colour targets and no depth target simply means ending
// the current pass.
void VCommandBuffer::setFramebuffer(std::initializer_list<ColorTarget> rt, const DepthTarget* zb) {
  requireRecording();
  endPass();
  if(rt.size() == 0 && zb == nullptr)
    return;

  colour.clear();
  depth.reset();
  formats = FramebufferFormats();
  fbW = fbH = 0;

  // The first attachment sets the framebuffer size and the later ones must match it; fbW == 0
  // marks that none has been seen yet.
  const auto sizeCheck = [this](const VTexture& t) {
    if(fbW == 0) {
      fbW = t.w;
      fbH = t.h;
    } else if(t.w != fbW || t.h != fbH) {
      invalid("framebuffer attachments differ in size");
    }
  };

  std::vector<VkRenderingAttachmentInfo> ca;
  for(auto& c : rt) {
    if(c.attachment == nullptr || c.attachment->isEmpty())
      invalid("empty colour attachment");
    auto& t = c.attachment->tex.impl;
    if(t->kind != TextureKind::Attachment)
      invalid("a colour target must be an attachment");
    sizeCheck(*t);
    if(t->present) {
      if(t->present->acquired == VK_NULL_HANDLE)
        invalid("a swapchain image is drawn into without having been acquired");
      // An image drawn into by several passes is listed once, since its acquisition is waited for
      // and its presentation signalled once per submission.
      if(std::find(presents.begin(), presents.end(), t->present) == presents.end())
        presents.push_back(t->present);
    }
    colour.push_back(t);
    formats.colour.push_back(t->vkFormat);

    VkRenderingAttachmentInfo a = {};
    a.sType                     = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    // Rendering goes to mip level 0 alone, and the barriers below move just that level.
    a.imageView                 = t->mipView(0);
    a.imageLayout               = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    a.loadOp                    = loadOp(c.load);
    a.storeOp                   = storeOp(c.store);
    a.clearValue.color          = {{c.clear.r, c.clear.g, c.clear.b, c.clear.a}};
    ca.push_back(a);
  }

  VkRenderingAttachmentInfo da = {};
  if(zb != nullptr) {
    if(zb->zbuffer == nullptr || zb->zbuffer->isEmpty())
      invalid("empty depth attachment");
    depth = zb->zbuffer->tex.impl;
    sizeCheck(*depth);
    formats.depth              = depth->vkFormat;
    da.sType                   = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    da.imageView               = depth->mipView(0);
    da.imageLayout             = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    da.loadOp                  = loadOp(zb->load);
    da.storeOp                 = storeOp(zb->store);
    da.clearValue.depthStencil = {zb->clear, 0};
  }

  // A render area limits the clears and the drawing alike; texels outside it keep their contents.
  const bool limited = area.fullW == fbW && area.fullH == fbH && area.rect.extent.width > 0;

  // Kept contents come from the resting layout; anything else starts undefined, which also
  // tells the driver it need not preserve them (unless texels outside a render area stay).
  size_t i = 0;
  // `colour` was filled in the order of `rt`, so index i pairs each target with its texture.
  for(auto& c : rt) {
    const bool          keep = c.load == AccessOp::Preserve || limited;
    const VkImageLayout from = keep ? colour[i]->restingLayout() : VK_IMAGE_LAYOUT_UNDEFINED;
    imageBarrier(cmd, colour[i]->image, colour[i]->aspect, 0, 1, from, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    ++i;
  }
  if(depth) {
    const bool          keep = zb->load == AccessOp::Preserve || limited;
    const VkImageLayout from = keep ? depth->restingLayout() : VK_IMAGE_LAYOUT_UNDEFINED;
    imageBarrier(cmd, depth->image, depth->aspect, 0, 1, from, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
  }

  VkRenderingInfo info      = {};
  info.sType                = VK_STRUCTURE_TYPE_RENDERING_INFO;
  // The full size recorded with the area acts as a key: an area set for 1920x1080 does not touch a
  // pass into a 960x540 framebuffer, which is rendered whole.
  info.renderArea           = limited ? area.rect : VkRect2D{{0, 0}, {fbW, fbH}};
  info.layerCount           = 1;
  info.colorAttachmentCount = uint32_t(ca.size());
  info.pColorAttachments    = ca.data();
  info.pDepthAttachment     = depth ? &da : nullptr;
  vkCmdBeginRendering(cmd, &info);
  // Must be set before the calls below, because setViewport() and setScissor() throw outside a
  // pass.
  inPass     = true;
  // A pipeline variant depends on the attachment formats, so each pass needs its own bind; a draw
  // before that throws.
  renderPipe = nullptr;

  // The viewport spans the whole larger image, shifted so that the window's corner falls on pixel
  // 0. For a 512x512 window at x = 512, y = 0 of a 1024x1024 image it is (-512, 0, 1024, 1024), so
  // the same geometry draws just its right-hand part.
  if(window.w != 0 && window.w == fbW && window.h == fbH)
    setViewport(-window.x, -window.y, int(window.fullW), int(window.fullH));
  else
    setViewport(0, 0, int(fbW), int(fbH));
  setScissor(info.renderArea.offset.x, info.renderArea.offset.y, int(info.renderArea.extent.width),
             int(info.renderArea.extent.height));
  // A depth-only pass counts as one target: a 100x50 area adds 5000 texels with depth alone and
  // 10000 with two colour targets.
  texels += uint64_t(info.renderArea.extent.width) * info.renderArea.extent.height * std::max<size_t>(ca.size(), 1);
}

// Clips the rectangle to the image and takes effect at the next setFramebuffer(). With fullW =
// 100, x = -10 and w = 50 it covers columns 0 to 39. The sums are 64-bit so that x + w cannot
// overflow. A rectangle with nothing left inside the image removes the limit instead of rendering
// nothing.
void VCommandBuffer::setRenderArea(uint32_t fullW, uint32_t fullH, int x, int y, int w, int h) {
  const int64_t x0 = std::clamp<int64_t>(x, 0, fullW), y0 = std::clamp<int64_t>(y, 0, fullH);
  const int64_t x1 = std::clamp<int64_t>(int64_t(x) + w, x0, fullW),
                y1 = std::clamp<int64_t>(int64_t(y) + h, y0, fullH);
  if(w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) {
    area = {};
    return;
  }
  area = {fullW, fullH, {{int32_t(x0), int32_t(y0)}, {uint32_t(x1 - x0), uint32_t(y1 - y0)}}};
}

// Unlike a render area, a window that sticks out is dropped, not clipped, since its size has to
// equal the framebuffer's: x = 600 with w = 512 in an image 1024 wide ends at 1112 and clears the
// window.
void VCommandBuffer::setWindow(uint32_t fullW, uint32_t fullH, int x, int y, uint32_t w, uint32_t h) {
  // The viewport must keep within the device's bounds: a rectangle inside the image does.
  if(w == 0 || h == 0 || x < 0 || y < 0 || int64_t(x) + w > fullW || int64_t(y) + h > fullH) {
    window = {};
    return;
  }
  window = {fullW, fullH, x, y, w, h};
}

// Does nothing outside a pass, so operations that may not run inside one can call it
// unconditionally. Drawing afterwards takes a new setFramebuffer().
void VCommandBuffer::endPass() {
  if(!inPass)
    return;
  vkCmdEndRendering(cmd);
  inPass = false;
  // Returns the colour targets to the layout that later uses assume as their starting point.
  for(auto& t : colour)
    imageBarrier(cmd, t->image, t->aspect, 0, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, t->restingLayout());
  // Storage writes of fragment programs become visible to whatever comes next.
  memoryBarrier(cmd);
  colour.clear();
  depth.reset();
  renderPipe = nullptr;
}

// Shared by both kinds of pipeline. A null `d` leaves the descriptor binding alone, and a size of
// 0 skips the push constants. Fewer bytes than the programs declare are accepted, more are
// refused.
void VCommandBuffer::bindCommon(VkPipelineBindPoint point, VPipelineLayout& layout, VDescriptorSet* d, const void* push,
                                size_t size) {
  if(d != nullptr) {
    // Checked even when there is no Vulkan set to bind, so a mismatch shows up regardless.
    if(!d->layout->isCompatible(layout))
      invalid("the descriptor set was made for another pipeline layout");
    if(d->set != VK_NULL_HANDLE)
      vkCmdBindDescriptorSets(cmd, point, layout.layout, 0, 1, &d->set, 0, nullptr);
  }
  if(size > 0) {
    if(push == nullptr)
      invalid("push constants without data");
    if(size > layout.pushSize)
      invalid("push constants of " + std::to_string(size) + " bytes, the programs declare " +
              std::to_string(layout.pushSize));
    vkCmdPushConstants(cmd, layout.layout, layout.pushStages, 0, uint32_t(size), push);
  }
}

void VCommandBuffer::bind(VRenderPipeline& p, VDescriptorSet* d, const void* push, size_t size) {
  requireRecording();
  if(!inPass)
    invalid("a render pipeline is bound outside a render pass");
  // The variant is chosen by the formats that setFramebuffer() collected, which is why binding
  // needs an open pass.
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.variant(formats));
  bindCommon(VK_PIPELINE_BIND_POINT_GRAPHICS, *p.layout, d, push, size);
  renderPipe = &p;
}

void VCommandBuffer::bind(VComputePipeline& p, const std::shared_ptr<VDescriptorSet>& d, const void* push,
                          size_t size) {
  requireRecording();
  // Vulkan allows no dispatch inside a render pass.
  endPass();
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, p.handle());
  bindCommon(VK_PIPELINE_BIND_POINT_COMPUTE, *p.layout, d.get(), push, size);
  // A plain pointer that dispatch() reads for the group size, so the pipeline must outlive the
  // dispatches recorded with it.
  computePipe = &p;
  // Kept (until the next recording) so that the storage images it binds can be moved into the
  // general layout around each dispatch.
  computeSet = d;
}

void VCommandBuffer::setViewport(int x, int y, int w, int h) {
  requireRecording();
  if(!inPass)
    invalid("viewport outside a render pass");
  VkViewport vp = {float(x), float(y), float(w), float(h), 0.f, 1.f};
  vkCmdSetViewport(cmd, 0, 1, &vp);
}

// Cutting a negative start also shrinks the extent, so the right and bottom edges stay put: x =
// -20 with w = 100 becomes x = 0 with w = 80.
void VCommandBuffer::setScissor(int x, int y, int w, int h) {
  requireRecording();
  if(!inPass)
    invalid("scissor outside a render pass");
  // Vulkan takes no negative offsets: cut the part left of or above the framebuffer.
  if(x < 0) {
    w += x;
    x = 0;
  }
  if(y < 0) {
    h += y;
    y = 0;
  }
  // A rectangle wholly left of or above the framebuffer has a negative extent by now; it becomes
  // 0, which draws nothing, where a plain cast to unsigned would make it huge.
  VkRect2D r = {{x, y}, {uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0))}};
  vkCmdSetScissor(cmd, 0, 1, &r);
}

bool VCommandBuffer::bindVertices(const BufferRange& vbo, size_t stride, size_t count) {
  requireRecording();
  if(!inPass || renderPipe == nullptr)
    invalid("draw without a render pipeline in a render pass");
  // Tested before the buffer, so an empty draw may come with an empty vertex buffer, though it
  // still needs a pass and a pipeline.
  if(count == 0)
    return false;
  if(vbo.buffer == nullptr)
    invalid("draw from an empty vertex buffer");
  const VkDeviceSize st = stride;
  // The bind starts at the handle's first byte, so draw offsets count from the handle and not from
  // the shared buffer. No size is given to Vulkan here; draw() compares its range with the
  // handle's bytes.
  vkCmdBindVertexBuffers2(cmd, 0, 1, &vbo.buffer->buffer, &vbo.first, nullptr, &st);
  return true;
}

void VCommandBuffer::draw(const BufferRange& vbo, size_t stride, size_t offset, size_t count) {
  if(!bindVertices(vbo, stride, count))
    return;
  // Only whole vertices count: 100 bytes at a stride of 32 hold 3, so offset 1 with count 2 passes
  // and offset 2 with count 2 throws.
  if(offset + count > vbo.bytes / stride)
    invalid("draw past the end of the vertex buffer");
  vkCmdDraw(cmd, uint32_t(count), 1, uint32_t(offset), 0);
}

// Here `offset` and `count` are in indices, and the range check covers the index buffer. The index
// values are not inspected, so they must stay within the vertices bound.
void VCommandBuffer::drawIndexed(const BufferRange& vbo, size_t stride, const BufferRange& ibo, size_t indexSize,
                                 size_t offset, size_t count) {
  if(!bindVertices(vbo, stride, count))
    return;
  if(ibo.buffer == nullptr)
    invalid("draw from an empty index buffer");
  if(offset + count > ibo.bytes / indexSize)
    invalid("draw past the end of the index buffer");
  // An index size other than 2 is taken as 32-bit.
  vkCmdBindIndexBuffer(cmd, ibo.buffer->buffer, ibo.first,
                       indexSize == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
  vkCmdDrawIndexed(cmd, uint32_t(count), 1, uint32_t(offset), 0, 0);
}

void VCommandBuffer::dispatch(size_t x, size_t y, size_t z) {
  requireRecording();
  if(computePipe == nullptr)
    invalid("dispatch without a compute pipeline");
  // An empty grid records nothing, not even barriers.
  if(x == 0 || y == 0 || z == 0)
    return;
  // Shaders access storage images in the general layout. They go back to the resting layout right
  // after the dispatch, so the next command can sample or render them without knowing about this
  // one.
  if(computeSet)
    for(auto& [b, t] : computeSet->storageImages)
      imageBarrier(cmd, t->image, t->aspect, 0, 1, t->restingLayout(), VK_IMAGE_LAYOUT_GENERAL);
  vkCmdDispatch(cmd, uint32_t(x), uint32_t(y), uint32_t(z));
  const auto& ls = computePipe->localSize;
  // Counts shader invocations, not groups: 4x4x1 groups of 8x8x1 add 1024.
  texels += uint64_t(x) * y * z * ls[0] * ls[1] * ls[2];
  if(computeSet)
    for(auto& [b, t] : computeSet->storageImages)
      imageBarrier(cmd, t->image, t->aspect, 0, 1, VK_IMAGE_LAYOUT_GENERAL, t->restingLayout());
  // The image barriers above cover the storage images alone; this one makes buffer writes visible
  // to the commands that follow.
  memoryBarrier(cmd);
}

// Takes a size in invocations and rounds up to whole groups. With 8x8 groups, 100x50 becomes 13x7
// groups, or 104x56 invocations, so a program has to cope with positions past the requested size.
// A zero size gives zero groups and records nothing.
void VCommandBuffer::dispatchThreads(size_t w, size_t h, size_t d) {
  requireRecording();
  if(computePipe == nullptr)
    invalid("dispatch without a compute pipeline");
  const auto& ls = computePipe->localSize;
  dispatch(ceilDiv(w, ls[0]), ceilDiv(h, ls[1]), ceilDiv(d, ls[2]));
}

void VCommandBuffer::generateMipmaps(VTexture& tex) {
  requireRecording();
  // Blits are not allowed inside a render pass. The pass is closed even when the texture has a
  // single level and nothing else happens.
  endPass();
  if(tex.mips <= 1)
    return;
  recordMipChain(cmd, tex, tex.restingLayout());
}

// Copies between mip level 0 of two images, without scaling or format conversion.
void VCommandBuffer::copyRect(VTexture& src, int sx, int sy, VTexture& dst, int dx, int dy, uint32_t w, uint32_t h) {
  requireRecording();
  // One image would need its level 0 in the source and the destination layout at once.
  if(&src == &dst)
    invalid("a copy within one image");
  if(src.vkFormat != dst.vkFormat)
    invalid("a copy between images of different formats");
  // The 64-bit sums keep a large width from wrapping past the test.
  const auto within = [](const VTexture& t, int x, int y, uint32_t cw, uint32_t ch) {
    return x >= 0 && y >= 0 && uint64_t(x) + cw <= t.w && uint64_t(y) + ch <= t.h;
  };
  if(!within(src, sx, sy, w, h) || !within(dst, dx, dy, w, h))
    invalid("a copy outside its images");
  // Comes after the checks, so a refused copy leaves the current pass open, while an accepted copy
  // of zero size still closes it.
  endPass();
  if(w == 0 || h == 0)
    return;
  imageBarrier(cmd, src.image, src.aspect, 0, 1, src.restingLayout(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  imageBarrier(cmd, dst.image, dst.aspect, 0, 1, dst.restingLayout(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkImageCopy c    = {};
  c.srcSubresource = {src.aspect, 0, 0, 1};
  c.srcOffset      = {sx, sy, 0};
  c.dstSubresource = {dst.aspect, 0, 0, 1};
  c.dstOffset      = {dx, dy, 0};
  c.extent         = {w, h, 1};
  vkCmdCopyImage(cmd, src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 1, &c);
  imageBarrier(cmd, src.image, src.aspect, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, src.restingLayout());
  imageBarrier(cmd, dst.image, dst.aspect, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, dst.restingLayout());
  texels += uint64_t(w) * h;
}

void recordMipChain(VkCommandBuffer cmd, VTexture& tex, VkImageLayout mip0Layout) {
  imageBarrier(cmd, tex.image, tex.aspect, 0, 1, mip0Layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  // The old contents of the lower levels are about to be overwritten, so they start from the
  // undefined layout and need not be preserved.
  if(tex.mips > 1)
    imageBarrier(cmd, tex.image, tex.aspect, 1, tex.mips - 1, VK_IMAGE_LAYOUT_UNDEFINED,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);

  int32_t w = int32_t(tex.w);
  int32_t h = int32_t(tex.h);
  for(uint32_t i = 1; i < tex.mips; ++i) {
    // Halves rounding down but never below 1, so a 5x2 image goes to 2x1 and then 1x1.
    const int32_t nw = std::max(w / 2, 1);
    const int32_t nh = std::max(h / 2, 1);

    VkImageBlit blit    = {};
    blit.srcSubresource = {tex.aspect, i - 1, 0, 1};
    // The first corner of both rectangles stays at zero from the initialisation, so the whole of
    // one level is scaled into the whole of the next.
    blit.srcOffsets[1]  = {w, h, 1};
    blit.dstSubresource = {tex.aspect, i, 0, 1};
    blit.dstOffsets[1]  = {nw, nh, 1};
    vkCmdBlitImage(cmd, tex.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, tex.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                   tex.linearBlit ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
    // The level just written is the source of the next blit, so its write must finish and its
    // layout change first. After the last round all levels share the source layout, which lets the
    // single barrier after the loop move the whole chain.
    imageBarrier(cmd, tex.image, tex.aspect, i, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    w = nw;
    h = nh;
  }
  imageBarrier(cmd, tex.image, tex.aspect, 0, tex.mips, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, tex.restingLayout());
}

}
