#pragma once

#include "platform/gfx/abstractgraphicsapi.h"
#include "platform/gfx/sampler.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace Tempest::Detail {

class VTexture;
class VBuffer;

enum class MemoryHeap : uint8_t {
  Device   = 0, // GPU-local, reached through staging copies
  Upload   = 1, // host-visible, coherent, mapped for the buffer's whole life
  Readback = 2, // host-visible, preferably cached, mapped
};

struct Allocation {
    VkDeviceMemory memory   = VK_NULL_HANDLE;
    VkDeviceSize   size     = 0;
    void*          mapped   = nullptr;
    bool           coherent = true;
    // Device memory the host can map (integrated and software devices).
    bool hostVisible = false;
};

// The Vulkan device behind Tempest::Device.
//
// Several threads use it at once, each with its own command buffers; only queue submission
// takes a lock. Every submission signals one timeline semaphore with an increasing value,
// which gives the device an exact picture of what the GPU has finished: objects released by
// their owners are destroyed once every submission made before their release has completed,
// so a texture can be dropped right after submitting the work that reads it.
class VDevice {
  public:
    VDevice(VkInstance instance, VkPhysicalDevice physical, const AbstractGraphicsApi::Props& props);
    ~VDevice();

    VDevice(const VDevice&)            = delete;
    VDevice& operator=(const VDevice&) = delete;

    VkInstance                       instance    = VK_NULL_HANDLE;
    VkPhysicalDevice                 physical    = VK_NULL_HANDLE;
    VkDevice                         device      = VK_NULL_HANDLE;
    VkQueue                          queue       = VK_NULL_HANDLE;
    uint32_t                         queueFamily = 0;
    AbstractGraphicsApi::Props       props;
    VkPhysicalDeviceMemoryProperties memProps = {};

    // Memory. A failed allocation first lets the GPU finish and destroys everything that was
    // waiting for it, then tries once more before reporting out of memory.
    Allocation allocate(const VkMemoryRequirements& req, MemoryHeap heap);
    void       free(const Allocation& a) const;

    // Makes the next `count` allocation attempts fail with `result` (tests of out-of-memory handling).
    void injectAllocationFailures(uint32_t count, VkResult result);
    // Makes every later query of the timeline report a lost device (tests of device loss).
    void injectDeviceLoss() { injectedLoss.store(true); }
    // Queues a submission that waits on the returned timeline semaphore, which releaseHold
    // signals from the host (tests of a queue held by long work).
    VkSemaphore holdQueue();
    void        releaseHold(VkSemaphore gate) noexcept;
    // True once a query found the device lost.
    bool isLost() const { return lost.load(); }

    // Submission. Submits the command buffers in order and returns the timeline value that
    // signals their completion. `waits` are binary semaphores waited on before colour output
    // (an acquired swapchain image), `signals` binary semaphores signalled with the timeline.
    uint64_t submit(std::span<const VkCommandBuffer> cmds, std::span<const VkSemaphore> waits = {},
                    std::span<const VkSemaphore> signals = {});
    // Queues a presentation under the submission lock, since the queue is shared. On a device
    // whose presentation waits on the processor for the queue to drain (a software device's
    // window system copies the finished image out), a presentation that would wait behind
    // other threads' submissions is not made: VK_NOT_READY, and the caller tries again later.
    // Otherwise the thread that presents would stall for as long as the longest pass that
    // another thread queued before it.
    // With evenIfBusy the presentation is made in any case.
    VkResult present(const VkPresentInfoKHR& info, bool evenIfBusy = false);
    // True when presenting waits for the queue on the processor (software devices).
    bool presentWaitsForQueue() const { return props.type == DeviceType::Cpu; }
    // Frames drawn into a swapchain image and not yet presented: counted by the submission that
    // draws one and by its presentation (or the swapchain dropping it).
    void frameDrawn();
    void frameShown() noexcept;
    // Waits until no drawn frame waits for its presentation, at most timeoutNs; false when one
    // still does. Long work of other threads goes to the queue in pieces and waits here between
    // them, so that a presentation that needs an idle queue finds one.
    bool waitFramesShown(uint64_t timeoutNs);
    bool isComplete(uint64_t value);
    bool isIdle() { return isComplete(lastSubmitted.load()); }
    // Waits until the timeline reaches value; false on time-out. A wait without a time-out that
    // lasts longer than stuckWaitReportNs is logged (information, not an error) naming `waiter`
    // and the thread, and goes on: a slow pass is no failure, but a queue that never finishes
    // must not leave a silent hang behind.
    bool wait(uint64_t value, uint64_t timeoutNs = UINT64_MAX, std::string_view waiter = "a GPU wait");
    // Far above any honest wait: a fence wait lasts as long as everything queued before it, which
    // on a loaded machine can take tens of seconds.
    static constexpr uint64_t DefaultStuckWaitReportNs = 60'000'000'000ull;
    std::atomic<uint64_t>     stuckWaitReportNs{DefaultStuckWaitReportNs};
    // Waits for every submission made so far; false when timeoutNs passed first.
    bool waitSubmitted(uint64_t timeoutNs = UINT64_MAX);
    void waitIdle();
    // For destructors: waits like waitIdle, but a device that fails the wait is marked lost
    // (so that later releases destroy at once) instead of throwing.
    void waitIdleForTeardown() noexcept;

    // Deferred destruction: runs `destroy` once every submission made so far has completed.
    // Never throws, since destructors call it: on a lost device it destroys at once.
    void retire(std::function<void()> destroy);
    // The same for what presentations use (swapchains, their semaphores). A presentation has no
    // fence: `destroy` runs once a submission made after this call has completed (the one queue
    // runs in order, so every presentation queued before it has then finished), or once the
    // queue has been waited idle.
    void retireAfterPresentations(std::function<void()> destroy);
    // Runs the destructions whose submissions have completed. Never throws.
    void collect();

    // Freshly created images are moved into their resting layout by a barrier submitted ahead
    // of the next submission; the image is kept alive until then.
    void initLayout(std::shared_ptr<VTexture> tex);

    // Records work with `record`, submits it and waits for it.
    void runOneShot(const std::function<void(VkCommandBuffer)>& record);
    // The same without the wait: later submissions run after it on the one queue, and `keep`
    // (the buffers the commands read) is released once it has completed, the staging buffers of
    // `reuse` going back to the staging cache then. Returns the timeline value of its completion.
    uint64_t submitOneShot(const std::function<void(VkCommandBuffer)>& record, std::vector<std::shared_ptr<void>> keep,
                           std::vector<std::shared_ptr<VBuffer>> reuse = {});

    VkSampler sampler(const Sampler& s);

    // Handed to every pipeline creation. Starts empty; usePipelineCache replaces it, before the
    // first pipeline is built, by one holding an earlier run's data when the data carries this
    // device's identity and the driver takes it. False when it did not.
    VkPipelineCache      pipelineCache = VK_NULL_HANDLE;
    bool                 usePipelineCache(const std::vector<uint8_t>& data);
    std::vector<uint8_t> pipelineCacheData() const;

    // Reusable host-visible buffers for uploads and read-backs (fresh memory is slow to touch).
    std::shared_ptr<VBuffer> acquireStaging(VkDeviceSize size, MemoryHeap heap);
    void                     releaseStaging(std::shared_ptr<VBuffer> buf);
    // Frees the kept ones; returns their bytes.
    VkDeviceSize releaseSpareStaging();

    VkFormatProperties formatProperties(VkFormat f) const;

    // Live object count, for the report of objects that outlive the device.
    std::atomic<int64_t> liveObjects{0};
    // Queue submissions, waits on fences and memory allocations since creation, for measurements.
    std::atomic<uint64_t> submitCount{0};
    std::atomic<uint64_t> fenceWaitCount{0};
    std::atomic<uint64_t> allocationCount{0};
    std::atomic<uint64_t> pipelineCount{0};
    // Texture memory: images made and their bytes, the bytes held now and the most held at once.
    std::atomic<uint64_t> textureCount{0};
    std::atomic<uint64_t> textureBytesMade{0};
    std::atomic<uint64_t> textureBytesHeld{0};
    std::atomic<uint64_t> textureBytesPeak{0};
    void                  textureMemoryTaken(uint64_t bytes);
    void                  textureMemoryFreed(uint64_t bytes) { textureBytesHeld.fetch_sub(bytes); }

  private:
    struct Garbage {
        uint64_t              stamp = 0;
        std::function<void()> destroy;
    };
    struct InternalCmd {
        VkCommandPool                      pool  = VK_NULL_HANDLE;
        VkCommandBuffer                    cmd   = VK_NULL_HANDLE;
        uint64_t                           value = 0;
        std::vector<std::shared_ptr<void>> keep;
        // Staging buffers the commands read, returned to the staging cache once they are done.
        std::vector<std::shared_ptr<VBuffer>> staging;
    };
    struct SamplerEntry {
        Sampler   key;
        VkSampler sampler = VK_NULL_HANDLE;
    };

    void                         createDevice();
    uint32_t                     memoryType(uint32_t typeBits, MemoryHeap heap) const;
    VkResult                     tryAllocate(const VkMemoryAllocateInfo& info, VkDeviceMemory& out);
    bool                         releaseForRetry();
    uint64_t                     completedValue();
    std::unique_ptr<InternalCmd> acquireInternal();
    void                         recycleInternal(std::unique_ptr<InternalCmd> c);
    // The completed timeline value for releasing objects; never throws. A lost device is
    // recorded and logged once, the queue is idled, and every submission counts as complete;
    // any other failure leaves the objects waiting for a later call.
    uint64_t releasableValue() noexcept;
    void     markLost() noexcept;
    // Resets the buffer for reuse; false (and the pool destroyed) when that fails.
    bool resetInternal(InternalCmd& c) const;
    void destroyInternal(InternalCmd& c) const;

    std::mutex            submitLock;
    VkSemaphore           timeline = VK_NULL_HANDLE;
    std::atomic<uint64_t> lastSubmitted{0};
    std::atomic<uint64_t> knownComplete{0};
    std::atomic<bool>     lost{false};
    std::atomic<bool>     injectedLoss{false};

    std::mutex              framesLock;
    std::condition_variable framesShown;
    int64_t                 framesWaiting = 0;

    std::mutex           garbageLock;
    std::vector<Garbage> garbage;

    std::mutex                             pendingLock;
    std::vector<std::shared_ptr<VTexture>> pendingInit;

    std::mutex                                internalLock;
    std::vector<std::unique_ptr<InternalCmd>> internalFree;
    std::vector<std::unique_ptr<InternalCmd>> internalInFlight;

    std::mutex                samplerLock;
    std::vector<SamplerEntry> samplers;

    std::mutex                            stagingLock;
    std::vector<std::shared_ptr<VBuffer>> staging;
    VkDeviceSize                          stagingBytes = 0;

    std::atomic<uint32_t> injectedFailures{0};
    VkResult              injectedResult = VK_SUCCESS;
};

// Barrier helpers shared by the recorders. They synchronise all commands against all commands:
// the passes of this program are few and large, so finer stages would buy nothing.
void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, uint32_t baseMip, uint32_t mipCount,
                  VkImageLayout from, VkImageLayout to);
void memoryBarrier(VkCommandBuffer cmd);
// Makes every write so far visible to the host once the submission has completed.
void hostReadBarrier(VkCommandBuffer cmd);

}
