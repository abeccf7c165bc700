/*
 * Runs a Vulkan device with a single queue and tracks the queue's progress with one timeline
 * semaphore. A submission signals the next number on that timeline, and lastSubmitted and
 * knownComplete bracket the work still running. Released objects are stamped with such a number
 * and destroyed by collect() once the timeline has passed it; command pools and staging buffers
 * return to their caches the same way. submitLock guards the queue and the numbering, while
 * smaller locks guard the garbage, the caches and the images awaiting their first transition.
 * Callbacks and releases mostly run outside those locks, because they may come back into the
 * device.
 */
#include "platform/gfx/vulkan/vdevice.h"

#include "platform/core/log.h"
#include "platform/gfx/vulkan/vbuffer.h"
#include "platform/gfx/vulkan/vkcheck.h"
#include "platform/gfx/vulkan/vtexture.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace Tempest::Detail {

namespace {

// Staging buffers kept for reuse; beyond this they are freed after use.
constexpr VkDeviceSize StagingCacheLimit = VkDeviceSize(256) << 20;
// Smallest staging buffer made, 64 KiB; larger requests double from here.
constexpr VkDeviceSize StagingMinSize    = VkDeviceSize(64) << 10;

// The value counts for timeline semaphores, which holdQueue() uses on both its wait and its signal
// side.
VkSemaphoreSubmitInfo semaphoreSubmit(VkSemaphore semaphore, uint64_t value) {
  VkSemaphoreSubmitInfo i = {};
  i.sType                 = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
  i.semaphore             = semaphore;
  i.value                 = value;
  i.stageMask             = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  return i;
}

VkFilter vkFilter(Filter f) { return f == Filter::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR; }

VkSamplerAddressMode vkAddress(ClampMode c) {
  switch(c) {
  case ClampMode::Repeat:
    return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  case ClampMode::MirroredRepeat:
    return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
  case ClampMode::ClampToBorder:
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
  case ClampMode::ClampToEdge:
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  }
  // Reached when the value is none of the listed enumerators.
  return VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

}

VDevice::VDevice(VkInstance instance, VkPhysicalDevice physical, const AbstractGraphicsApi::Props& props)
  : instance(instance), physical(physical), props(props) {
  vkGetPhysicalDeviceMemoryProperties(physical, &memProps);
  createDevice();
}

// Runs inside the constructor, so a throw here means the destructor does not run. That is why the
// later steps destroy by hand what the earlier ones made.
void VDevice::createDevice() {
  uint32_t familyCount = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, nullptr);
  std::vector<VkQueueFamilyProperties> families(familyCount);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, families.data());
  bool found = false;
  // Takes the first family that can do both graphics and compute, since all work goes through one
  // queue. With families {transfer}, {graphics, compute}, index 1 is chosen.
  for(uint32_t i = 0; i < familyCount; ++i) {
    const VkQueueFlags need = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    if((families[i].queueFlags & need) == need) {
      queueFamily = i;
      found       = true;
      break;
    }
  }
  if(!found)
    throwVkError(VK_ERROR_INITIALIZATION_FAILED, "no graphics and compute queue");

  // Optional features are copied from what the device reports. Dynamic rendering, synchronization2
  // and timeline semaphores are requested without a check because the code here is built on them;
  // device creation fails where they are absent.
  VkPhysicalDeviceVulkan13Features supported13 = {};
  supported13.sType                            = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  VkPhysicalDeviceFeatures2 query              = {};
  query.sType                                  = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  query.pNext                                  = &supported13;
  vkGetPhysicalDeviceFeatures2(physical, &query);
  const VkPhysicalDeviceFeatures& supported = query.features;

  VkPhysicalDeviceVulkan13Features f13 = {};
  f13.sType                            = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  f13.dynamicRendering                 = VK_TRUE;
  f13.synchronization2                 = VK_TRUE;
  // Lets a vertex program pass values that a fragment program ignores (one full-screen vertex
  // program serves every pass).
  f13.maintenance4 = supported13.maintenance4;

  VkPhysicalDeviceVulkan12Features f12 = {};
  f12.sType                            = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
  f12.pNext                            = &f13;
  f12.timelineSemaphore                = VK_TRUE;

  VkPhysicalDeviceFeatures2 features                     = {};
  features.sType                                         = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  features.pNext                                         = &f12;
  features.features.tessellationShader                   = supported.tessellationShader;
  features.features.geometryShader                       = supported.geometryShader;
  features.features.fragmentStoresAndAtomics             = supported.fragmentStoresAndAtomics;
  features.features.samplerAnisotropy                    = supported.samplerAnisotropy;
  features.features.shaderStorageImageWriteWithoutFormat = supported.shaderStorageImageWriteWithoutFormat;
  features.features.shaderStorageImageExtendedFormats    = supported.shaderStorageImageExtendedFormats;

  // The window's swapchain lives on this device too.
  std::vector<const char*> extensions;
  {
    uint32_t n = 0;
    vkCheckList(vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, nullptr),
                "vkEnumerateDeviceExtensionProperties");
    std::vector<VkExtensionProperties> ext(n);
    vkCheckList(vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, ext.data()),
                "vkEnumerateDeviceExtensionProperties");
    // The second call stores in n how many entries it really wrote, which can be fewer than were
    // reserved.
    ext.resize(n);
    for(auto& e : ext)
      if(std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0)
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  }

  const float             priority = 1.f;
  VkDeviceQueueCreateInfo qinfo    = {};
  qinfo.sType                      = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  qinfo.queueFamilyIndex           = queueFamily;
  qinfo.queueCount                 = 1;
  qinfo.pQueuePriorities           = &priority;

  VkDeviceCreateInfo info      = {};
  info.sType                   = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.pNext                   = &features;
  info.queueCreateInfoCount    = 1;
  info.pQueueCreateInfos       = &qinfo;
  info.enabledExtensionCount   = uint32_t(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  vkCheck(vkCreateDevice(physical, &info, nullptr, &device), "vkCreateDevice");
  vkGetDeviceQueue(device, queueFamily, 0, &queue);

  // The timeline starts at 0 and submissions signal 1, 2, 3 and so on. Value 0 therefore counts as
  // complete from the start.
  VkSemaphoreTypeCreateInfo tinfo = {};
  tinfo.sType                     = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
  tinfo.semaphoreType             = VK_SEMAPHORE_TYPE_TIMELINE;
  tinfo.initialValue              = 0;
  VkSemaphoreCreateInfo sinfo     = {};
  sinfo.sType                     = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  sinfo.pNext                     = &tinfo;
  const VkResult r                = vkCreateSemaphore(device, &sinfo, nullptr, &timeline);
  if(r != VK_SUCCESS) {
    vkDestroyDevice(device, nullptr);
    throwVkError(r, "vkCreateSemaphore");
  }
  VkPipelineCacheCreateInfo cinfo = {};
  cinfo.sType                     = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
  const VkResult c                = vkCreatePipelineCache(device, &cinfo, nullptr, &pipelineCache);
  if(c != VK_SUCCESS) {
    vkDestroySemaphore(device, timeline, nullptr);
    vkDestroyDevice(device, nullptr);
    throwVkError(c, "vkCreatePipelineCache");
  }
}

// Replaces the pipeline cache with one made from saved data and tells whether it did. On false the
// current cache stays in use. The old cache is destroyed at once, so no other thread may be
// creating pipelines with it during the call.
bool VDevice::usePipelineCache(const std::vector<uint8_t>& data) {
  // The header Vulkan gives every pipeline cache: length, version, vendor, device, cache UUID. Data of
  // another driver or device would at best be ignored by the driver; it is not offered at all.
  struct Header {
      uint32_t length;
      uint32_t version;
      uint32_t vendorID;
      uint32_t deviceID;
      uint8_t  uuid[VK_UUID_SIZE];
  };
  static_assert(sizeof(Header) == 16 + VK_UUID_SIZE);
  if(data.size() < sizeof(Header))
    return false;
  // Copied out rather than cast, since the byte vector promises no alignment for the 32-bit
  // fields.
  Header h = {};
  std::memcpy(&h, data.data(), sizeof(h));
  VkPhysicalDeviceProperties p = {};
  vkGetPhysicalDeviceProperties(physical, &p);
  // The stated length has to cover the header, 32 bytes with a 16-byte UUID, and must not exceed
  // the data.
  if(h.length < sizeof(Header) || h.length > data.size() || h.version != VK_PIPELINE_CACHE_HEADER_VERSION_ONE ||
     h.vendorID != p.vendorID || h.deviceID != p.deviceID ||
     std::memcmp(h.uuid, p.pipelineCacheUUID, VK_UUID_SIZE) != 0)
    return false;

  VkPipelineCacheCreateInfo info = {};
  info.sType                     = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
  info.initialDataSize           = data.size();
  info.pInitialData              = data.data();
  VkPipelineCache loaded         = VK_NULL_HANDLE;
  if(vkCreatePipelineCache(device, &info, nullptr, &loaded) != VK_SUCCESS)
    return false;
  vkDestroyPipelineCache(device, pipelineCache, nullptr);
  pipelineCache = loaded;
  return true;
}

// Asks for the size first, then for the bytes. The second call sets size to what was written, and
// the result is cut to that.
std::vector<uint8_t> VDevice::pipelineCacheData() const {
  size_t size = 0;
  vkCheck(vkGetPipelineCacheData(device, pipelineCache, &size, nullptr), "vkGetPipelineCacheData");
  std::vector<uint8_t> out(size);
  // VK_INCOMPLETE only when the cache grew between the calls: what fitted is a valid cache.
  const VkResult r = vkGetPipelineCacheData(device, pipelineCache, &size, out.data());
  if(r != VK_INCOMPLETE)
    vkCheck(r, "vkGetPipelineCacheData");
  out.resize(size);
  return out;
}

// Order matters here: the queue goes idle first, then the caches and leftovers are released while
// the device still exists, and the device goes last. No other thread may be using the object by
// now.
VDevice::~VDevice() {
  {
    // A lost device ends the wait with an error; it is torn down all the same.
    std::lock_guard<std::mutex> g(submitLock);
    (void)vkQueueWaitIdle(queue);
  }
  // With the queue idle, retire() finds its stamp already reached, so handles retired further down
  // are destroyed on the spot instead of being queued.
  knownComplete = lastSubmitted.load();
  collect();

  std::vector<std::shared_ptr<VTexture>> pending;
  {
    std::lock_guard<std::mutex> g(pendingLock);
    pending.swap(pendingInit);
  }
  // The textures are dropped after pendingLock is released, as their destruction can call back
  // into the device.
  pending.clear();

  {
    std::lock_guard<std::mutex> g(stagingLock);
    staging.clear();
  }
  for(auto& c : internalInFlight)
    destroyInternal(*c);
  for(auto& c : internalFree)
    destroyInternal(*c);
  internalInFlight.clear();
  internalFree.clear();
  for(auto& s : samplers)
    vkDestroySampler(device, s.sampler, nullptr);
  samplers.clear();

  // Objects released while tearing down are already safe to destroy.
  std::vector<Garbage> rest;
  {
    std::lock_guard<std::mutex> g(garbageLock);
    rest.swap(garbage);
  }
  for(auto& g : rest)
    g.destroy();

  const int64_t alive = liveObjects.load();
  if(alive != 0)
    Log::e("graphics device destroyed while ", alive, " of its objects are alive");

  vkDestroyPipelineCache(device, pipelineCache, nullptr);
  vkDestroySemaphore(device, timeline, nullptr);
  vkDestroyDevice(device, nullptr);
}

// Picks the first memory type allowed by typeBits that has the required and preferred properties,
// then settles for the required ones. Readback, for example, takes cached host memory if there is
// some and plain host-visible memory otherwise. Device requires nothing, so its second pass
// accepts the first allowed type.
uint32_t VDevice::memoryType(uint32_t typeBits, MemoryHeap heap) const {
  VkMemoryPropertyFlags required  = 0;
  VkMemoryPropertyFlags preferred = 0;
  switch(heap) {
  case MemoryHeap::Device:
    preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    break;
  case MemoryHeap::Upload:
    required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    break;
  case MemoryHeap::Readback:
    required  = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    break;
  }
  for(const VkMemoryPropertyFlags want : {required | preferred, required})
    for(uint32_t i = 0; i < memProps.memoryTypeCount; ++i)
      if((typeBits & (1u << i)) && (memProps.memoryTypes[i].propertyFlags & want) == want)
        return i;
  throwVkError(VK_ERROR_FEATURE_NOT_PRESENT, "no suitable memory type");
}

void VDevice::injectAllocationFailures(uint32_t count, VkResult result) {
  // The result is stored before the count, so a thread that sees a count above zero also sees the
  // result that goes with it.
  injectedResult = result;
  injectedFailures.store(count);
}

// Uses up one injected failure if there is one, otherwise allocates. A failed exchange reloads n,
// so with a count of 2 and three threads calling, two fail and one reaches the driver. An injected
// failure leaves out untouched.
VkResult VDevice::tryAllocate(const VkMemoryAllocateInfo& info, VkDeviceMemory& out) {
  uint32_t n = injectedFailures.load();
  while(n > 0) {
    if(injectedFailures.compare_exchange_weak(n, n - 1))
      return injectedResult;
  }
  return vkAllocateMemory(device, &info, nullptr, &out);
}

// Tries to give memory back before allocate() makes its second attempt. Returns false, without
// stalling the queue, when there are no cached staging buffers, no garbage and no uploads in
// flight, since waiting would then free nothing. Otherwise it waits for the queue, so the caller
// must not hold submitLock or the locks taken here.
bool VDevice::releaseForRetry() {
  bool released = false;
  {
    std::lock_guard<std::mutex> g(stagingLock);
    released = !staging.empty();
  }
  {
    std::lock_guard<std::mutex> g(garbageLock);
    released = released || !garbage.empty();
  }
  {
    // Uploads in flight hand their staging buffers back to the cache once they are done.
    std::lock_guard<std::mutex> g(internalLock);
    released = released || !internalInFlight.empty();
  }
  if(!released)
    return false;
  // Comes before the cache is emptied: collect() runs inside and puts the staging buffers of
  // finished uploads into the cache, where the swap below picks them up.
  waitIdle();
  // Declared outside the locked block, so the buffers are freed after stagingLock has been
  // released.
  std::vector<std::shared_ptr<VBuffer>> spare;
  {
    std::lock_guard<std::mutex> g(stagingLock);
    spare.swap(staging);
    stagingBytes = 0;
  }
  return true;
}

namespace {

// On a device that runs on the processor, device memory is the process's own, and the first
// touch of a large image faults in each of its 4 KiB pages: for a 2048² image that costs the
// software device several times drawing it, in the frame or composition that touches it first.
// Huge pages take a 512th of those faults. Only whole 2 MiB blocks inside the range qualify.
constexpr VkDeviceSize HugePage          = VkDeviceSize(2) << 20;
// A range of two block sizes holds at least one whole aligned block wherever it starts; a smaller
// one might hold none.
constexpr VkDeviceSize HugePageAdviceMin = 2 * HugePage;

// Rounds the start up and the end down to 2 MiB. A 4 MiB range that starts 1 MiB past a boundary
// runs from 1 to 5 MiB, which gives first = 2 and end = 4: one block is advised and the ragged
// ends are left alone.
void adviseHugePages(void* mapped, VkDeviceSize size) {
  const auto      at    = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t first = (at + HugePage - 1) & ~uintptr_t(HugePage - 1);
  const uintptr_t end   = (at + size) & ~uintptr_t(HugePage - 1);
  // Advice only: a kernel without huge pages leaves the memory as it is.
  if(end > first)
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}

// Allocates memory for one resource and maps it for good unless the heap is Device. Running out of
// device memory or of allocation slots is answered with one clean-up and one retry; other errors,
// or a second failure, throw. The caller owns the result and gives it back through free().
Allocation VDevice::allocate(const VkMemoryRequirements& req, MemoryHeap heap) {
  const uint32_t type = memoryType(req.memoryTypeBits, heap);

  VkMemoryAllocateInfo info = {};
  info.sType                = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.allocationSize       = req.size;
  info.memoryTypeIndex      = type;

  Allocation a;
  a.size        = req.size;
  a.hostVisible = (memProps.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
  VkResult r    = tryAllocate(info, a.memory);
  if((r == VK_ERROR_OUT_OF_DEVICE_MEMORY || r == VK_ERROR_TOO_MANY_OBJECTS) && releaseForRetry())
    r = tryAllocate(info, a.memory);
  vkCheck(r, "vkAllocateMemory");
  // Counts allocations made, not those still held: free() does not lower it.
  allocationCount.fetch_add(1, std::memory_order_relaxed);

  // Readback memory may lack coherence, and its user has to know, because the processor then sees
  // GPU writes only after the mapped range is invalidated.
  a.coherent = (memProps.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
  if(heap != MemoryHeap::Device) {
    // The mapping lasts until the memory is freed, which unmaps it implicitly.
    r = vkMapMemory(device, a.memory, 0, VK_WHOLE_SIZE, 0, &a.mapped);
    if(r != VK_SUCCESS) {
      vkFreeMemory(device, a.memory, nullptr);
      throwVkError(r, "vkMapMemory");
    }
  } else if(props.type == DeviceType::Cpu && a.hostVisible && req.size >= HugePageAdviceMin) {
    // Mapped only to reach the memory before anything touches it; a failed map costs nothing
    // but the advice.
    void* p = nullptr;
    if(vkMapMemory(device, a.memory, 0, VK_WHOLE_SIZE, 0, &p) == VK_SUCCESS) {
      adviseHugePages(p, req.size);
      vkUnmapMemory(device, a.memory);
    }
  }
  return a;
}

void VDevice::textureMemoryTaken(uint64_t bytes) {
  textureCount.fetch_add(1, std::memory_order_relaxed);
  textureBytesMade.fetch_add(bytes, std::memory_order_relaxed);
  // fetch_add returns the value before the addition, so bytes is added again to get this caller's
  // total. With 100 held and 28 taken, held is 128.
  const uint64_t held = textureBytesHeld.fetch_add(bytes) + bytes;
  uint64_t       peak = textureBytesPeak.load();
  // Raises the peak without a lock. A failed exchange reloads peak, and the loop ends once another
  // thread has stored a value at least as high.
  while(held > peak && !textureBytesPeak.compare_exchange_weak(peak, held)) {
  }
}

// Null memory is ignored. The GPU must have finished with the memory, since it is freed at once
// and not retired.
void VDevice::free(const Allocation& a) const {
  if(a.memory != VK_NULL_HANDLE)
    vkFreeMemory(device, a.memory, nullptr);
}

// Reads the timeline from the driver and raises knownComplete to it. Throws if the query fails,
// and marks the device lost when that was the reason.
uint64_t VDevice::completedValue() {
  uint64_t       v = 0;
  const VkResult r = injectedLoss.load() ? VK_ERROR_DEVICE_LOST : vkGetSemaphoreCounterValue(device, timeline, &v);
  if(r == VK_ERROR_DEVICE_LOST)
    markLost();
  if(r != VK_SUCCESS)
    throwVkError(r, "vkGetSemaphoreCounterValue");
  uint64_t known = knownComplete.load();
  // knownComplete must not go back. If this thread read 7 while another has already stored 9, the
  // loop stops at once and 9 is returned.
  while(v > known && !knownComplete.compare_exchange_weak(known, v)) {
  }
  return std::max(v, known);
}

// The cached value answers first, which spares a driver call for old submissions. The second test
// can throw.
bool VDevice::isComplete(uint64_t value) { return value <= knownComplete.load() || value <= completedValue(); }

// Sends the command buffers to the queue and returns the timeline value that marks their end, to
// be given to wait() or isComplete(). Images queued by initLayout() get their first transition in
// an extra command buffer placed in front. On failure it throws, the images stay queued, and the
// value is not used up. The caller must not hold submitLock.
uint64_t VDevice::submit(std::span<const VkCommandBuffer> cmds, std::span<const VkSemaphore> waits,
                         std::span<const VkSemaphore> signals) {
  std::unique_ptr<InternalCmd>           initCmd;
  std::vector<std::shared_ptr<VTexture>> inits;
  uint64_t                               value = 0;
  VkResult                               r     = VK_SUCCESS;
  {
    // Taking the pending images and submitting their transitions happen under one lock, so a
    // submission on another thread cannot overtake the first transition of an image it uses.
    std::lock_guard<std::mutex> g(submitLock);
    {
      std::lock_guard<std::mutex> p(pendingLock);
      inits.swap(pendingInit);
    }
    if(!inits.empty()) {
      try {
        initCmd                        = acquireInternal();
        VkCommandBufferBeginInfo begin = {};
        begin.sType                    = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags                    = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkCheck(vkBeginCommandBuffer(initCmd->cmd, &begin), "vkBeginCommandBuffer");
        for(auto& t : inits)
          imageBarrier(initCmd->cmd, t->image, t->aspect, 0, t->mips, VK_IMAGE_LAYOUT_UNDEFINED, t->restingLayout());
        vkCheck(vkEndCommandBuffer(initCmd->cmd), "vkEndCommandBuffer");
      } catch(...) {
        // Nothing has been submitted, so the images go back into the queue; without this they
        // would stay in the undefined layout.
        std::lock_guard<std::mutex> p(pendingLock);
        pendingInit.insert(pendingInit.end(), inits.begin(), inits.end());
        if(initCmd)
          recycleInternal(std::move(initCmd));
        throw;
      }
    }

    std::vector<VkCommandBufferSubmitInfo> infos;
    infos.reserve(cmds.size() + 1);
    // The transitions come first in submission order, and their barriers cover all stages, so the
    // caller's commands find the images in their resting layout.
    if(initCmd)
      infos.push_back({VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, nullptr, initCmd->cmd, 0});
    for(auto c : cmds)
      infos.push_back({VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, nullptr, c, 0});

    // The number is chosen under submitLock and published after the queue accepts the work. If the
    // last value was 41, this one is 42, and after a failure the next submission tries 42 again.
    // Timeline values have to rise, so two submissions must not pick numbers side by side.
    value = lastSubmitted.load() + 1;

    std::vector<VkSemaphoreSubmitInfo> signal(1 + signals.size());
    signal[0].sType     = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    signal[0].semaphore = timeline;
    signal[0].value     = value;
    signal[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    for(size_t i = 0; i < signals.size(); ++i) {
      // The caller's semaphores are binary ones, for which Vulkan ignores the value left at zero.
      signal[i + 1].sType     = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
      signal[i + 1].semaphore = signals[i];
      signal[i + 1].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    }
    std::vector<VkSemaphoreSubmitInfo> wait(waits.size());
    for(size_t i = 0; i < waits.size(); ++i) {
      wait[i].sType     = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
      wait[i].semaphore = waits[i];
      // The image transition into the attachment layout runs in this stage as well, so it
      // too waits until the presentation engine has let go of the image.
      wait[i].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    }

    VkSubmitInfo2 si            = {};
    si.sType                    = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    si.waitSemaphoreInfoCount   = uint32_t(wait.size());
    si.pWaitSemaphoreInfos      = wait.data();
    si.commandBufferInfoCount   = uint32_t(infos.size());
    si.pCommandBufferInfos      = infos.data();
    si.signalSemaphoreInfoCount = uint32_t(signal.size());
    si.pSignalSemaphoreInfos    = signal.data();
    r                           = vkQueueSubmit2(queue, 1, &si, VK_NULL_HANDLE);
    if(r == VK_SUCCESS) {
      lastSubmitted.store(value);
      submitCount.fetch_add(1, std::memory_order_relaxed);
    } else if(initCmd) {
      // The images still need their first transition: leave it for the next submission.
      std::lock_guard<std::mutex> p(pendingLock);
      pendingInit.insert(pendingInit.end(), inits.begin(), inits.end());
    }
  }

  if(initCmd) {
    // Value 0 tells recycleInternal() that nothing was submitted, so the command buffer can be
    // reset right away. After a success the textures are kept with it until the GPU has done their
    // transitions.
    initCmd->value = r == VK_SUCCESS ? value : 0;
    if(r == VK_SUCCESS)
      initCmd->keep.assign(inits.begin(), inits.end());
    recycleInternal(std::move(initCmd));
  }
  inits.clear();
  // The throw waits until the command buffer is back with the device, so a failed submission does
  // not leak it.
  vkCheck(r, "vkQueueSubmit2");
  collect();
  return value;
}

// Puts a submission without commands into the queue that waits for a new gate semaphore to reach
// 1. It takes a timeline value of its own, which stays unreached until releaseHold() opens the
// gate, so waits for that value or a later one block until then. The caller owns the gate and has
// to pass it to releaseHold().
VkSemaphore VDevice::holdQueue() {
  VkSemaphoreTypeCreateInfo tinfo = {};
  tinfo.sType                     = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
  tinfo.semaphoreType             = VK_SEMAPHORE_TYPE_TIMELINE;
  VkSemaphoreCreateInfo sinfo     = {};
  sinfo.sType                     = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  sinfo.pNext                     = &tinfo;
  VkSemaphore gate                = VK_NULL_HANDLE;
  vkCheck(vkCreateSemaphore(device, &sinfo, nullptr, &gate), "vkCreateSemaphore");

  std::lock_guard<std::mutex> g(submitLock);
  const uint64_t              value  = lastSubmitted.load() + 1;
  const VkSemaphoreSubmitInfo wait   = semaphoreSubmit(gate, 1);
  const VkSemaphoreSubmitInfo signal = semaphoreSubmit(timeline, value);
  VkSubmitInfo2               si     = {};
  si.sType                           = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
  si.waitSemaphoreInfoCount          = 1;
  si.pWaitSemaphoreInfos             = &wait;
  si.signalSemaphoreInfoCount        = 1;
  si.pSignalSemaphoreInfos           = &signal;
  const VkResult r                   = vkQueueSubmit2(queue, 1, &si, VK_NULL_HANDLE);
  if(r != VK_SUCCESS) {
    vkDestroySemaphore(device, gate, nullptr);
    throwVkError(r, "vkQueueSubmit2");
  }
  // Published after the queue has accepted the hold; otherwise waiters could wait for a value that
  // nothing signals.
  lastSubmitted.store(value);
  return gate;
}

// Signals from the host without taking submitLock first, so it can open the gate while another
// thread sits in waitIdle() holding that lock. The gate is retired instead of destroyed because
// the held submission may still be reading it.
void VDevice::releaseHold(VkSemaphore gate) noexcept {
  VkSemaphoreSignalInfo info = {};
  info.sType                 = VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO;
  info.semaphore             = gate;
  info.value                 = 1;
  if(vkSignalSemaphore(device, &info) != VK_SUCCESS)
    markLost();
  retire([d = device, gate] { vkDestroySemaphore(d, gate, nullptr); });
}

// Vulkan wants one thread at a time on a queue, so presentations share submitLock with
// submissions. VK_NOT_READY from the early return means nothing was queued. Other results go back
// unchecked, leaving an outdated swapchain to the caller.
VkResult VDevice::present(const VkPresentInfoKHR& info, bool evenIfBusy) {
  std::lock_guard<std::mutex> g(submitLock);
  // Under the lock no submission can come between the check and the presentation.
  if(!evenIfBusy && presentWaitsForQueue() && !isIdle())
    return VK_NOT_READY;
  return vkQueuePresentKHR(queue, &info);
}

void VDevice::frameDrawn() {
  std::lock_guard<std::mutex> g(framesLock);
  ++framesWaiting;
}

void VDevice::frameShown() noexcept {
  {
    std::lock_guard<std::mutex> g(framesLock);
    // The count stops at zero, so a frame reported shown without a matching frameDrawn() does not
    // hide the next one that is drawn.
    framesWaiting = std::max<int64_t>(framesWaiting - 1, 0);
  }
  framesShown.notify_all();
}

// Waits until the frames counted by frameDrawn() have been matched by frameShown(). Returns false
// on timeout; a timeout of 0 just tests the count.
bool VDevice::waitFramesShown(uint64_t timeoutNs) {
  std::unique_lock<std::mutex> g(framesLock);
  const auto                   done = [this] { return framesWaiting == 0; };
  // nanoseconds is signed, so UINT64_MAX would turn into -1 and end the wait at once. Such large
  // values wait without a limit instead.
  if(timeoutNs >= uint64_t(std::chrono::nanoseconds::max().count())) {
    framesShown.wait(g, done);
    return true;
  }
  return framesShown.wait_for(g, std::chrono::nanoseconds(timeoutNs), done);
}

// Blocks until the timeline reaches value. Returns false on timeout and throws on other failures,
// device loss included. The waiter name appears in the log alone.
bool VDevice::wait(uint64_t value, uint64_t timeoutNs, std::string_view waiter) {
  if(value <= knownComplete.load())
    return true;
  VkSemaphoreWaitInfo info = {};
  info.sType               = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
  info.semaphoreCount      = 1;
  info.pSemaphores         = &timeline;
  info.pValues             = &value;
  const auto waitFor       = [&](uint64_t ns) {
    return injectedLoss.load() ? VK_ERROR_DEVICE_LOST : vkWaitSemaphores(device, &info, ns);
  };
  VkResult r = VK_TIMEOUT;
  if(timeoutNs != UINT64_MAX) {
    r = waitFor(timeoutNs);
  } else {
    // An unlimited wait is split in two: a first part as long as the report time, then, after a
    // log line, one without end. With a report time of 2000000000 ns the line says 2000 ms.
    const uint64_t reportNs = stuckWaitReportNs.load();
    r                       = waitFor(reportNs);
    if(r == VK_TIMEOUT) {
      const uint64_t done = completedValue();
      // Not an error: at this point a queue that never finishes and a long pass on a loaded
      // software device look the same, and the second is no fault. The line says what is known;
      // the thread's number is the one a debugger lists, so that a wait that never ends leads
      // to its stack, and the line below tells a wait that did end.
      Log::i("GPU wait long: ", waiter, " on thread ", int64_t(gettid()), " has waited ", reportNs / 1000000u,
             " ms for submission ", value, "; the GPU has finished ", done, " of ", lastSubmitted.load(),
             "; still waiting");
      const auto start = std::chrono::steady_clock::now();
      r                = waitFor(UINT64_MAX);
      if(r == VK_SUCCESS) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        Log::i("GPU wait of ", waiter, " on thread ", int64_t(gettid()), " finished ", int64_t(ms.count()),
               " ms after it was reported long");
      }
    }
  }
  if(r == VK_TIMEOUT)
    return false;
  if(r == VK_ERROR_DEVICE_LOST)
    markLost();
  vkCheck(r, "vkWaitSemaphores");
  uint64_t known = knownComplete.load();
  // Records at least the value waited for, so later calls for it return without asking the driver.
  // The exchange loop keeps a higher value stored by another thread.
  while(value > known && !knownComplete.compare_exchange_weak(known, value)) {
  }
  collect();
  return true;
}

// The target is read once, so work submitted by other threads during the wait is not waited for.
bool VDevice::waitSubmitted(uint64_t timeoutNs) { return wait(lastSubmitted.load(), timeoutNs); }

// Empties the queue and releases what was waiting for it. submitLock is held for the whole wait,
// which keeps other threads from submitting, so the caller must not hold it already.
void VDevice::waitIdle() {
  VkResult r = VK_SUCCESS;
  {
    std::lock_guard<std::mutex> g(submitLock);
    r = vkQueueWaitIdle(queue);
    if(r == VK_SUCCESS) {
      // The idle queue has finished everything released so far, the presentations included,
      // which no timeline value marks.
      const uint64_t              idle = lastSubmitted.load();
      std::lock_guard<std::mutex> gg(garbageLock);
      for(auto& x : garbage)
        x.stamp = std::min(x.stamp, idle);
    }
  }
  vkCheck(r, "vkQueueWaitIdle");
  completedValue();
  collect();
}

// For destructors, which must not throw. A failed wait is treated as a lost device, and collect()
// still runs so that objects are released.
void VDevice::waitIdleForTeardown() noexcept {
  try {
    waitIdle();
  } catch(...) {
    markLost();
    collect();
  }
}

void VDevice::markLost() noexcept {
  // The exchange lets the first caller write the message; later ones find the flag set and stay
  // silent.
  if(!lost.exchange(true))
    Log::e("graphics device lost: its objects are released once the queue is idle");
}

// The highest stamp whose objects may be destroyed, worked out without throwing. Normally this is
// the completed timeline value. If the query fails and the device is not lost, the older known
// value is used, which merely delays releases. On a lost device the result is the largest integer,
// so that stamps of every size count as reached.
uint64_t VDevice::releasableValue() noexcept {
  try {
    return completedValue();
  } catch(...) {
  }
  if(!lost.load())
    return knownComplete.load();
  {
    // A lost device ends the wait with an error; what it ran is over all the same. The lock
    // may be held further up this thread (a submission releasing objects): then the
    // submission itself is failing on the lost device, and nothing of ours is left to wait for.
    std::unique_lock<std::mutex> g(submitLock, std::try_to_lock);
    if(g.owns_lock())
      (void)vkQueueWaitIdle(queue);
  }
  return UINT64_MAX;
}

// Destroys an object once the work submitted so far has finished. With 12 submitted and 10
// complete, the callback is queued with stamp 12; with 12 complete, it runs here and now.
// Otherwise it runs later, on whichever thread calls collect(). Work submitted after this call
// must not use the object.
void VDevice::retire(std::function<void()> destroy) {
  const uint64_t stamp = lastSubmitted.load();
  if(stamp <= knownComplete.load() || stamp <= releasableValue()) {
    destroy();
    return;
  }
  std::lock_guard<std::mutex> g(garbageLock);
  garbage.push_back({stamp, std::move(destroy)});
}

// For objects a presentation may still use. Presentations signal no timeline value, so the stamp
// is that of the next submission, not the last: 13 when 12 was the last. Takes submitLock, so it
// must not be called with that lock held. Without a further submission, waitIdle() or the
// destructor releases the object.
void VDevice::retireAfterPresentations(std::function<void()> destroy) {
  uint64_t stamp = 0;
  {
    // Read under the lock that presentations take: every one made so far precedes the
    // submission of this value in the queue.
    std::lock_guard<std::mutex> g(submitLock);
    stamp = lastSubmitted.load() + 1;
  }
  if(stamp <= releasableValue()) {
    // A lost device: nothing runs any more.
    destroy();
    return;
  }
  std::lock_guard<std::mutex> g(garbageLock);
  garbage.push_back({stamp, std::move(destroy)});
}

// Releases what the GPU has finished with: retired objects first, then the command buffers in
// flight with the references and staging buffers they hold. The completed value is read once, so
// work that finishes meanwhile is left for the next call.
void VDevice::collect() {
  const uint64_t done = releasableValue();

  std::vector<Garbage> due;
  {
    std::lock_guard<std::mutex> g(garbageLock);
    // Entries to keep move to the front and due ones to the back, both in their old order. With
    // done = 5, stamps 4, 6, 5 leave 6 in the list and send 4 and 5 out.
    auto                        split =
        std::stable_partition(garbage.begin(), garbage.end(), [done](const Garbage& x) { return x.stamp > done; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(garbage.end()));
    garbage.erase(split, garbage.end());
  }
  // Run without garbageLock, because a callback may retire something else and would block on the
  // lock.
  for(auto& g : due)
    g.destroy();

  std::vector<std::shared_ptr<void>>    released;
  std::vector<std::shared_ptr<VBuffer>> reusable;
  {
    std::lock_guard<std::mutex> g(internalLock);
    for(size_t i = 0; i < internalInFlight.size();) {
      if(internalInFlight[i]->value <= done) {
        auto c              = std::move(internalInFlight[i]);
        // The last entry fills the gap and i stays where it is, so the entry moved in is examined
        // next. Order in this list does not matter.
        internalInFlight[i] = std::move(internalInFlight.back());
        internalInFlight.pop_back();
        for(auto& k : c->keep)
          released.push_back(std::move(k));
        c->keep.clear();
        for(auto& b : c->staging)
          reusable.push_back(std::move(b));
        c->staging.clear();
        // References and staging were moved out above, so if the reset fails and the pool is
        // destroyed under the lock, no texture or buffer goes with it.
        if(resetInternal(*c))
          internalFree.push_back(std::move(c));
      } else {
        ++i;
      }
    }
  }
  // Releasing may destroy textures, which retire their handles: done outside the lock.
  released.clear();
  // Called after internalLock is released, so it is not held while stagingLock is taken.
  for(auto& b : reusable)
    releaseStaging(std::move(b));
}

// Records no commands. The next submit() moves the image from the undefined layout to its resting
// one, and the reference held here keeps the texture alive until then.
void VDevice::initLayout(std::shared_ptr<VTexture> tex) {
  std::lock_guard<std::mutex> g(pendingLock);
  pendingInit.push_back(std::move(tex));
}

// Hands out a command buffer with a pool of its own, reused if one is free. Vulkan pools must not
// be used by two threads at once, so separate pools let threads record side by side. It goes back
// through recycleInternal().
std::unique_ptr<VDevice::InternalCmd> VDevice::acquireInternal() {
  {
    std::lock_guard<std::mutex> g(internalLock);
    if(!internalFree.empty()) {
      auto c = std::move(internalFree.back());
      internalFree.pop_back();
      return c;
    }
  }
  auto c = std::make_unique<InternalCmd>();

  VkCommandPoolCreateInfo pinfo = {};
  pinfo.sType                   = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // No flag for resetting single buffers is set: resetInternal() resets the whole pool, which
  // holds this one buffer.
  pinfo.flags                   = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pinfo.queueFamilyIndex        = queueFamily;
  vkCheck(vkCreateCommandPool(device, &pinfo, nullptr, &c->pool), "vkCreateCommandPool");

  VkCommandBufferAllocateInfo ainfo = {};
  ainfo.sType                       = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ainfo.commandPool                 = c->pool;
  ainfo.level                       = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ainfo.commandBufferCount          = 1;
  const VkResult r                  = vkAllocateCommandBuffers(device, &ainfo, &c->cmd);
  if(r != VK_SUCCESS) {
    vkDestroyCommandPool(device, c->pool, nullptr);
    throwVkError(r, "vkAllocateCommandBuffers");
  }
  return c;
}

// Takes a command buffer back. If it was not submitted, or its value has already been reached, it
// is emptied and put up for reuse now; otherwise it waits in the in-flight list for collect().
void VDevice::recycleInternal(std::unique_ptr<InternalCmd> c) {
  if(c->value == 0 || isComplete(c->value)) {
    // Outlives the lock below, so textures dropped with it are destroyed after internalLock is
    // free.
    std::vector<std::shared_ptr<void>> released;
    released.swap(c->keep);
    for(auto& b : c->staging)
      releaseStaging(std::move(b));
    c->staging.clear();
    if(resetInternal(*c)) {
      std::lock_guard<std::mutex> g(internalLock);
      internalFree.push_back(std::move(c));
    }
    return;
  }
  std::lock_guard<std::mutex> g(internalLock);
  internalInFlight.push_back(std::move(c));
}

bool VDevice::resetInternal(InternalCmd& c) const {
  if(vkResetCommandPool(device, c.pool, 0) == VK_SUCCESS)
    return true;
  // Only an out-of-memory condition fails a reset: such a pool is not used again.
  destroyInternal(c);
  return false;
}

// Destroying the pool frees its command buffer too, so the GPU must be done with it. The entry is
// unusable afterwards and has to be dropped.
void VDevice::destroyInternal(InternalCmd& c) const {
  c.keep.clear();
  c.staging.clear();
  vkDestroyCommandPool(device, c.pool, nullptr);
}

// Records commands through the callback, submits them and returns their timeline value without
// waiting. Objects the commands use belong in keep, which holds them until the GPU is done;
// buffers in reuse go to the staging cache at that point.
uint64_t VDevice::submitOneShot(const std::function<void(VkCommandBuffer)>& record,
                                std::vector<std::shared_ptr<void>> keep, std::vector<std::shared_ptr<VBuffer>> reuse) {
  auto c = acquireInternal();
  try {
    VkCommandBufferBeginInfo begin = {};
    begin.sType                    = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags                    = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkCheck(vkBeginCommandBuffer(c->cmd, &begin), "vkBeginCommandBuffer");
    record(c->cmd);
    vkCheck(vkEndCommandBuffer(c->cmd), "vkEndCommandBuffer");
    const VkCommandBuffer cmd = c->cmd;
    // Handed over before the submission, so that from the moment the GPU may start, the command
    // buffer already owns what it needs.
    c->keep                   = std::move(keep);
    c->staging                = std::move(reuse);
    c->value                  = submit({&cmd, 1});
  } catch(...) {
    // Covers a throw from the callback as well; the pool reset discards the half-recorded
    // commands.
    recycleInternal(std::move(c));
    throw;
  }
  // Copied first, since c is empty after the move.
  const uint64_t value = c->value;
  recycleInternal(std::move(c));
  return value;
}

// Passes no keep list, so the caller itself has to hold the objects the commands use.
void VDevice::runOneShot(const std::function<void(VkCommandBuffer)>& record) { wait(submitOneShot(record, {})); }

// Returns one shared handle per distinct set of filter, clamp and anisotropy settings. Handles
// live until the device is destroyed, so descriptor sets can use them without a reference. The
// mapping field is not compared: setTexture() applies it to the image view, not the sampler. The
// lock spans search and creation, so two threads cannot make the same sampler twice.
VkSampler VDevice::sampler(const Sampler& s) {
  std::lock_guard<std::mutex> g(samplerLock);
  for(auto& e : samplers)
    if(e.key.minFilter == s.minFilter && e.key.magFilter == s.magFilter && e.key.mipFilter == s.mipFilter &&
       e.key.uClamp == s.uClamp && e.key.vClamp == s.vClamp && e.key.wClamp == s.wClamp &&
       e.key.anisotropic == s.anisotropic)
      return e.sampler;

  VkSamplerCreateInfo info = {};
  info.sType               = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter           = vkFilter(s.magFilter);
  info.minFilter           = vkFilter(s.minFilter);
  info.mipmapMode   = s.mipFilter == Filter::Nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.addressModeU = vkAddress(s.uClamp);
  info.addressModeV = vkAddress(s.vClamp);
  info.addressModeW = vkAddress(s.wClamp);
  // Vulkan allows anisotropy only where the feature is enabled. On a device without it the request
  // is dropped and the limit becomes 1.
  info.anisotropyEnable = (s.anisotropic && props.anisotropy) ? VK_TRUE : VK_FALSE;
  info.maxAnisotropy    = info.anisotropyEnable ? props.maxAnisotropy : 1.f;
  info.minLod           = 0.f;
  // No upper clamp, so one sampler serves textures with different numbers of mip levels.
  info.maxLod           = VK_LOD_CLAMP_NONE;
  info.borderColor      = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;

  VkSampler out = VK_NULL_HANDLE;
  vkCheck(vkCreateSampler(device, &info, nullptr, &out), "vkCreateSampler");
  samplers.push_back({s, out});
  return out;
}

// Returns a buffer of at least the given size, from the cache if possible. It may be larger than
// asked and still hold old contents. It counts against the cache again once releaseStaging() takes
// it back.
std::shared_ptr<VBuffer> VDevice::acquireStaging(VkDeviceSize size, MemoryHeap heap) {
  {
    std::lock_guard<std::mutex> g(stagingLock);
    size_t                      best = staging.size();
    // Looks for the smallest buffer that fits, on the same heap; best equal to the list size means
    // none yet. From 64 KiB, 256 KiB and 1 MiB, a request for 100 KiB takes the 256 KiB one and
    // leaves the large one for a larger request.
    for(size_t i = 0; i < staging.size(); ++i)
      if(staging[i]->heap == heap && staging[i]->size >= size &&
         (best == staging.size() || staging[i]->size < staging[best]->size))
        best = i;
    if(best != staging.size()) {
      auto b = std::move(staging[best]);
      staging.erase(staging.begin() + ptrdiff_t(best));
      stagingBytes -= b->size;
      return b;
    }
  }
  // Doubling from the minimum makes sizes repeat, so buffers fit later requests: 100 KiB becomes
  // 128 KiB and a size of 0 gets 64 KiB.
  VkDeviceSize rounded = StagingMinSize;
  while(rounded < size)
    rounded *= 2;
  return std::make_shared<VBuffer>(*this, rounded, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                   heap);
}

// Puts a buffer into the cache or lets it go. It must not be null, and the GPU must have finished
// with it, because the next acquireStaging() may hand it out at once.
void VDevice::releaseStaging(std::shared_ptr<VBuffer> buf) {
  std::lock_guard<std::mutex> g(stagingLock);
  // With 250 MiB cached, an 8 MiB buffer would make 258 and is dropped, while a 6 MiB one lands
  // exactly on the limit and stays. The dropped buffer dies with the parameter, after the lock is
  // released.
  if(stagingBytes + buf->size > StagingCacheLimit)
    return;
  stagingBytes += buf->size;
  staging.push_back(std::move(buf));
}

// Empties the cache and returns how many bytes it held. Buffers of uploads still in flight are not
// included; they come back to the cache later.
VkDeviceSize VDevice::releaseSpareStaging() {
  std::vector<std::shared_ptr<VBuffer>> spare;
  VkDeviceSize                          bytes = 0;
  {
    std::lock_guard<std::mutex> g(stagingLock);
    spare.swap(staging);
    bytes        = stagingBytes;
    stagingBytes = 0;
  }
  // Released outside the lock: other threads may acquire meanwhile.
  spare.clear();
  return bytes;
}

VkFormatProperties VDevice::formatProperties(VkFormat f) const {
  VkFormatProperties p = {};
  vkGetPhysicalDeviceFormatProperties(physical, f, &p);
  return p;
}

// Moves mip levels of an image's first layer from one layout to another. It waits for all earlier
// commands and holds back all later ones, so callers need not name stages, at the price of some
// overlap. The levels must really be in the from layout, or from must be undefined, which discards
// their contents.
void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, uint32_t baseMip, uint32_t mipCount,
                  VkImageLayout from, VkImageLayout to) {
  VkImageMemoryBarrier2 b = {};
  b.sType                 = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
  b.srcStageMask          = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  // Writes alone need to be made available; earlier reads are covered by the stage wait.
  b.srcAccessMask         = VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.dstStageMask          = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  b.dstAccessMask         = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.oldLayout             = from;
  b.newLayout             = to;
  b.srcQueueFamilyIndex   = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex   = VK_QUEUE_FAMILY_IGNORED;
  b.image                 = image;
  b.subresourceRange      = {aspect, baseMip, mipCount, 0, 1};

  VkDependencyInfo d        = {};
  d.sType                   = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
  d.imageMemoryBarrierCount = 1;
  d.pImageMemoryBarriers    = &b;
  vkCmdPipelineBarrier2(cmd, &d);
}

namespace {

// Makes earlier writes to memory visible to the given stage and access. It names no image, so it
// cannot change a layout; imageBarrier() does that.
void globalBarrier(VkCommandBuffer cmd, VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess) {
  VkMemoryBarrier2 b = {};
  b.sType            = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
  b.srcStageMask     = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  b.srcAccessMask    = VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.dstStageMask     = dstStage;
  b.dstAccessMask    = dstAccess;

  VkDependencyInfo d   = {};
  d.sType              = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
  d.memoryBarrierCount = 1;
  d.pMemoryBarriers    = &b;
  vkCmdPipelineBarrier2(cmd, &d);
}

}

void memoryBarrier(VkCommandBuffer cmd) {
  globalBarrier(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
}

// Needed before the processor reads results: waiting for the timeline shows that the commands
// ended, but does not by itself make their writes visible to the host. Memory that is not coherent
// has to be invalidated as well.
void hostReadBarrier(VkCommandBuffer cmd) {
  globalBarrier(cmd, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
}

}
