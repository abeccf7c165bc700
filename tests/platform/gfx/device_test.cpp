/*
 * Checks the graphics layer from device choice and error mapping up to uploads, read-backs, fences
 * and memory counters. Two tests run on plain data, while the rest take a validated Vulkan device
 * from the fixture through dev(). Those usually make a resource or record a clear, submit it with
 * a fence, wait, then compare the bytes read back or the growth of the device's counters since a
 * snapshot. Refusals are checked by error code through expectGraphicsError, and log output through
 * a capture object that lives as long as the test needs it. Faults are provoked by injecting
 * failures or by holding the queue.
 */
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/gfx/faultinjection.h"
#include "platform/gfx/vulkan/vkcheck.h"
#include "tests/eventually.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/platform/gfx/heldqueue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Tempest;
using ZorvaTest::expectGraphicsError;
using ZorvaTest::GpuTest;

namespace {

AbstractGraphicsApi::Props device(const char* name, DeviceType type) {
  AbstractGraphicsApi::Props p;
  // The size bound cuts a name that is too long and still leaves it terminated.
  std::snprintf(p.name, sizeof(p.name), "%s", name);
  p.type = type;
  return p;
}

// Captures log output for as long as it lives. The callback keeps a pointer to this object, so it
// must stay where it was built, and the mutex member already forbids copying. There is one output
// callback, and the destructor clears it instead of restoring an earlier one, so two captures must
// not overlap.
struct LogLines {
    std::mutex               lock;
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    LogLines() {
      Log::setOutputCallback([this](Log::Mode mode, const char* msg) {
        // Messages can arrive from other threads, such as the waiter in the long-wait test, while
        // the test thread is counting lines.
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(msg);
        if(mode == Log::Error)
          errors.emplace_back(msg);
      });
    }
    // The destructor body runs before the members are destroyed, so the callback is gone before
    // the mutex and the vectors are.
    ~LogLines() { Log::setOutputCallback(nullptr); }
    size_t count(const std::string& prefix) {
      std::lock_guard<std::mutex> g(lock);
      size_t                      n = 0;
      // rfind with position 0 can match only at the start of the line, so this tests for a prefix
      // without searching the rest of the text.
      for(auto& l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
      return n;
    }
    // Returns a copy made under the lock, so the caller can compare it while other threads still
    // log.
    std::vector<std::string> errorLines() {
      std::lock_guard<std::mutex> g(lock);
      return errors;
    }
};

}

TEST(DeviceChoice, FirstDiscreteElseFirst) {
  struct Case {
      const char*                             what;
      std::vector<AbstractGraphicsApi::Props> list;
      int                                     expected;
  };
  // The expected value is an index into the list, or -1 when there is nothing to choose. A
  // discrete device wins from behind an integrated one (index 1), but among equals the first stays
  // chosen, and a software device is accepted when it is alone.
  const Case cases[] = {
      {"empty list", {}, -1},
      {"integrated before discrete", {device("igpu", DeviceType::Integrated), device("dgpu", DeviceType::Discrete)}, 1},
      {"only integrated", {device("a", DeviceType::Integrated), device("b", DeviceType::Integrated)}, 0},
      {"software only", {device("llvmpipe", DeviceType::Cpu)}, 0},
      {"two discrete", {device("d1", DeviceType::Discrete), device("d2", DeviceType::Discrete)}, 0},
  };
  for(auto& c : cases)
    EXPECT_EQ(AbstractGraphicsApi::pickDevice(c.list), c.expected) << c.what;
}

TEST(VkErrors, OutOfMemoryResultsMapToTheCodesJobsReactTo) {
  const std::pair<VkResult, GraphicsErrc> cases[] = {
      {VK_ERROR_OUT_OF_DEVICE_MEMORY, GraphicsErrc::OutOfVideoMemory},
      {VK_ERROR_TOO_MANY_OBJECTS, GraphicsErrc::OutOfVideoMemory},
      {VK_ERROR_OUT_OF_HOST_MEMORY, GraphicsErrc::OutOfHostMemory},
      {VK_ERROR_DEVICE_LOST, GraphicsErrc::DeviceLost},
      {VK_ERROR_FORMAT_NOT_SUPPORTED, GraphicsErrc::UnsupportedFormat},
      {VK_ERROR_INCOMPATIBLE_DRIVER, GraphicsErrc::NoDevice},
      {VK_ERROR_UNKNOWN, GraphicsErrc::DriverFailure},
  };
  for(auto [r, code] : cases) {
    const auto ec = Detail::errorCodeOf(r);
    // Error categories are told apart by address, so the result must carry the one shared
    // instance. An equal value in another category would not compare equal to a GraphicsErrc code.
    EXPECT_EQ(&ec.category(), &GraphicsErrCategory::instance());
    EXPECT_EQ(ec.value(), int(code)) << "VkResult " << int(r);
  }
}

using GpuDevice = GpuTest;

TEST_F(GpuDevice, LogsEveryDiscoveredDeviceAndTheSelectedOne) {
  // The capture starts after the fixture has built its own api and device, so the counts below
  // cover only what this test body triggers.
  LogLines log;
  auto     chosen = api->chooseDevice();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(log.count("device discovered: "), api->devices().size());

  Device second(*api, chosen->name);
  EXPECT_EQ(log.count(std::string("device selected: ") + chosen->name), 1u);
  EXPECT_STREQ(second.properties().name, chosen->name);
}

TEST_F(GpuDevice, UnknownDeviceNameIsRefused) {
  expectGraphicsError([&] { Device d(*api, "no such device"); }, GraphicsErrc::NoDevice);
}

TEST_F(GpuDevice, ReportsAttachmentSupportHonestlyAndStillMakesEveryFormat) {
  const auto& p = dev().properties();
  // Formats every desktop device renders into.
  for(auto f : {TextureFormat::R8, TextureFormat::RGBA8, TextureFormat::R16, TextureFormat::RGBA16, TextureFormat::R32F,
                TextureFormat::RGBA32F, TextureFormat::RGBA16F})
    EXPECT_TRUE(p.hasAttachFormat(f)) << formatName(f);
  // On this driver the three-component formats must be reported as not renderable, yet the loop
  // below still makes attachments of them: the support flag describes the device, not what
  // attachment() accepts.
  if(std::string(p.name).rfind("llvmpipe", 0) == 0) {
    EXPECT_FALSE(p.hasAttachFormat(TextureFormat::RGB8));
    EXPECT_FALSE(p.hasAttachFormat(TextureFormat::RGB16));
  }
  EXPECT_TRUE(p.hasDepthFormat(TextureFormat::Depth16) || p.hasDepthFormat(TextureFormat::Depth32F));
  // 16384 is the smallest uniform buffer range Vulkan lets a device offer. An alignment of at
  // least 1 keeps it usable as a divisor when offsets are rounded up.
  EXPECT_GE(p.ubo.maxRange, 16384u);
  EXPECT_GE(p.ubo.offsetAlign, 1u);

  // Three-component formats are stored with four components but keep their own format.
  for(uint8_t i = 1; i <= 12; ++i) {
    // The range relies on the enumerators 1 to 12 all being colour formats. Moving a depth format
    // into it would make attachment() throw InvalidArgument.
    const auto f = TextureFormat(i);
    auto       a = dev().attachment(f, 4, 2);
    EXPECT_EQ(a.format(), f) << formatName(f);
    EXPECT_EQ(a.w(), 4u);
    EXPECT_EQ(a.h(), 2u);
    EXPECT_EQ(a.mipCount(), 1u);
  }
  // The longer side decides the number of levels: 16, 8, 4, 2, 1 gives five, with the height of 4
  // staying at 1 once it gets there.
  EXPECT_EQ(dev().attachment(TextureFormat::RGBA8, 16, 4, true).mipCount(), 5u);
}

TEST_F(GpuDevice, TexturesReadBackBitExactly) {
  struct Case {
      TextureFormat        format;
      std::vector<uint8_t> texels; // 2x2, packed in the format's own layout
  };
  // Packs the 16-bit values in the machine's byte order, two bytes each. It serves the R16 case as
  // well as the half floats.
  auto halfs = [](std::initializer_list<uint16_t> v) {
    std::vector<uint8_t> out(v.size() * 2);
    std::memcpy(out.data(), std::data(v), out.size());
    return out;
  };
  auto floats = [](std::initializer_list<float> v) {
    std::vector<uint8_t> out(v.size() * 4);
    std::memcpy(out.data(), std::data(v), out.size());
    return out;
  };
  const Case cases[] = {
      {TextureFormat::RGBA8, {1, 2, 3, 4, 250, 251, 252, 253, 0, 128, 255, 7, 9, 10, 11, 12}},
      // Half floats: 1.0, -2.0, 0.5, 65504, a denormal, 0, -0, 0.333
      {TextureFormat::RGBA16F, halfs({0x3C00, 0xC000, 0x3800, 0x7BFF, 0x0001, 0x0000, 0x8000, 0x3555, 0x3C00, 0x3C00,
                                      0x3C00, 0x3C00, 0x1234, 0x2345, 0x3456, 0x4567})},
      {TextureFormat::RGB8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
      {TextureFormat::R16, halfs({0, 1, 0xFFFF, 0x8000})},
      {TextureFormat::RG32F, floats({-1.5f, 2.25f, 1e-20f, 3e30f, 0.f, -0.f, 7.f, 8.f})},
  };
  for(auto& c : cases) {
    // texture() gets a bare pointer without a length, so a case with too few bytes would be read
    // past its end. RGB8, for example, needs 4 texels of 3 bytes, which is 12.
    ASSERT_EQ(c.texels.size(), 4u * bytesPerPixel(c.format));
    auto tex = dev().texture(c.format, 2, 2, c.texels.data());
    EXPECT_EQ(tex.format(), c.format);
    // Comparing bytes instead of floats makes the sign of -0 and the denormal count, since a float
    // comparison would take -0 for 0.
    EXPECT_EQ(dev().readTexels(tex), c.texels) << formatName(c.format);
  }
}

TEST_F(GpuDevice, MipChainOfAnUploadedTextureAveragesTheLevelAbove) {
  const uint8_t texels[] = {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 100, 100, 100, 255};
  auto          tex      = dev().texture(TextureFormat::RGBA8, 2, 2, texels, true);
  ASSERT_EQ(tex.mipCount(), 2u);
  const auto last = dev().readTexels(tex, 1);
  ASSERT_EQ(last.size(), 4u);
  // The four red values 0, 100, 200 and 100 average to 100, and the tolerance of 1 leaves room for
  // the filter's rounding. Alpha is 255 in all four texels, so it must come out exact.
  EXPECT_NEAR(last[0], 100, 1);
  EXPECT_EQ(last[3], 255);
  EXPECT_EQ(dev().readTexels(tex, 0), std::vector<uint8_t>(std::begin(texels), std::end(texels)));
}

// One submission for the batch, each texture as texture() would make it: formats of different
// texel sizes side by side (the offsets between them), odd sizes, with and without mips.
TEST_F(GpuDevice, BatchedUploadsMatchSingleUploadsInOneSubmission) {
  struct Case {
      TextureFormat        format;
      uint32_t             w, h;
      bool                 mips;
      std::vector<uint8_t> texels;
  };
  // Makes n bytes that step by 37 and wrap at 256: seed 1 gives 1, 38, 75 and so on. As 37 is odd,
  // no value repeats within 256 bytes, so shifted or swapped data shows up.
  auto pattern = [](size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for(size_t i = 0; i < n; ++i)
      v[i] = uint8_t(seed + i * 37);
    return v;
  };
  // The 2-byte R16 texel sits in front of a 4-byte RGBA8 one, so packing the entries without
  // padding would start the latter off a 4-byte boundary. The 5x3 entry halves to 2x1 and 1x1,
  // which covers rounding down.
  std::vector<Case> cases = {
      {TextureFormat::RGB8, 3, 1, false, pattern(9, 1)},
      {TextureFormat::RGBA8, 5, 3, true, pattern(5 * 3 * 4, 2)},
      {TextureFormat::R16, 1, 1, false, pattern(2, 3)},
      {TextureFormat::RGBA8, 1, 1, false, {255, 255, 255, 255}},
      {TextureFormat::RG32F, 2, 1, false, {0, 0, 128, 63, 0, 0, 0, 64, 0, 0, 64, 64, 0, 0, 128, 64}},
  };
  // The entries only point into the texel vectors of cases, so cases must stay alive and unchanged
  // until textures() has been called.
  std::vector<Device::TextureUpload> uploads;
  for(const auto& c : cases)
    uploads.push_back({c.format, c.w, c.h, c.texels.data(), c.mips});

  const auto before  = dev().counters().submissions;
  auto       batched = dev().textures(uploads);
  // Read before the loop below, whose single uploads and read-backs go through the same device and
  // would blur the count.
  EXPECT_EQ(dev().counters().submissions - before, 1u);
  ASSERT_EQ(batched.size(), cases.size());
  for(size_t i = 0; i < cases.size(); ++i) {
    const auto& c      = cases[i];
    auto        single = dev().texture(c.format, c.w, c.h, c.texels.data(), c.mips);
    EXPECT_EQ(batched[i].format(), c.format) << i;
    ASSERT_EQ(batched[i].mipCount(), single.mipCount()) << i;
    for(uint32_t mip = 0; mip < single.mipCount(); ++mip)
      EXPECT_EQ(dev().readTexels(batched[i], mip), dev().readTexels(single, mip)) << i << " mip " << mip;
  }
  // Compares with the source data too, because the loop would not notice a mistake that batched
  // and single uploads share.
  EXPECT_EQ(dev().readTexels(batched[0]), cases[0].texels);

  EXPECT_TRUE(dev().textures({}).empty());
  // A bad entry refuses the whole batch before anything is made.
  uploads[2].texels = nullptr;
  expectGraphicsError([&] { dev().textures(uploads); }, GraphicsErrc::InvalidArgument);
}

TEST_F(GpuDevice, StorageBuffersKeepTheirInitialData) {
  const int32_t init[] = {1, -2, 300000, 0x7FFFFFFF};
  for(auto heap : {BufferHeap::Device, BufferHeap::Upload, BufferHeap::Readback}) {
    auto    buf    = dev().ssbo(heap, init, sizeof(init));
    int32_t out[4] = {};
    dev().readBytes(buf, out, sizeof(out));
    EXPECT_EQ(std::memcmp(out, init, sizeof(init)), 0) << "heap " << int(heap);

    int32_t second = 0;
    // Four bytes from byte offset 4 are the second integer, -2.
    dev().readBytes(buf, &second, 4, 4);
    EXPECT_EQ(second, -2);
  }
  auto    zeros = dev().ssbo(nullptr, 8);
  // Starts at -1 so that a zero afterwards proves that the buffer was read and was zero-filled.
  int64_t out   = -1;
  dev().readBytes(zeros, &out, 8);
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(dev().ssbo(nullptr, 0).isEmpty());

  // Eight bytes from offset 4 would end at byte 12 of an 8-byte buffer.
  expectGraphicsError([&] { dev().readBytes(zeros, &out, 8, 4); }, GraphicsErrc::InvalidArgument);
}

TEST_F(GpuDevice, UniformBuffersUpdateInPlaceAndRespectTheLimit) {
  struct Params {
      float v[4];
  };
  auto ubo = dev().ubo(Params{{1, 2, 3, 4}});
  ubo.update(Params{{5, 6, 7, 8}});
  EXPECT_EQ(ubo.byteSize(), sizeof(Params));
  UniformBuffer<Params> none;
  expectGraphicsError([&] { none.update(Params{}); }, GraphicsErrc::InvalidArgument);

  using Huge = std::array<uint8_t, 70000>;
  // A device whose limit reaches 70000 bytes cannot show the refusal, so the test ends here as
  // skipped. The update checks above have run by then.
  if(dev().properties().ubo.maxRange >= sizeof(Huge))
    GTEST_SKIP() << "this device allows uniform buffers of " << sizeof(Huge) << " bytes";
  auto huge = std::make_unique<Huge>();
  expectGraphicsError([&] { dev().ubo(*huge); }, GraphicsErrc::TooLargeUbo);
}

TEST_F(GpuDevice, OutOfMemoryIsReportedAsCodeOneAfterOneRecoveryAttempt) {
  // The upload leaves a staging buffer cached: the first failure frees it and the retry succeeds.
  const uint8_t px[4] = {1, 2, 3, 4};
  auto          tex   = dev().texture(TextureFormat::RGBA8, 1, 1, px);
  injectAllocationFailures(dev(), 1);
  EXPECT_FALSE(dev().attachment(TextureFormat::RGBA8, 8, 8).isEmpty());

  // With nothing left to free, the failure reaches the caller.
  injectAllocationFailures(dev(), 1);
  // The count of one failure is the same as before, but the retry above has used up the cached
  // staging buffer, so this time there is nothing to free and no second chance.
  expectGraphicsError([&] { dev().attachment(TextureFormat::RGBA8, 8, 8); }, GraphicsErrc::OutOfVideoMemory);
  injectAllocationFailures(dev(), 1);
  expectGraphicsError([&] { dev().ssbo(nullptr, 16); }, GraphicsErrc::OutOfVideoMemory);

  // The device is still usable afterwards.
  EXPECT_EQ(dev().readTexels(tex), std::vector<uint8_t>(px, px + 4));
}

TEST_F(GpuDevice, UploadReturnsWhileTheQueueIsHeldAndReusesItsStagingOnceDone) {
  const std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Texture2d                  tex;
  {
    // Work of another thread holds the queue: the upload goes behind it without a wait.
    ZorvaTest::HeldQueue held(dev());
    tex = dev().texture(TextureFormat::RGBA8, 2, 2, px.data());
    // Asked while the hold is still in scope: if texture() had waited for the queue, it could not
    // have returned with the queue still held. The read-back comes after the scope because it
    // needs the copy to finish.
    EXPECT_TRUE(held.held()) << "the upload waited for the queue";
  }
  EXPECT_EQ(dev().readTexels(tex), px);

  // Once the copy is done its staging buffer serves the next upload of that size: only the new
  // texture's memory is allocated.
  dev().waitIdle();
  const uint64_t before = dev().counters().memoryAllocations;
  auto           again  = dev().texture(TextureFormat::RGBA8, 2, 2, px.data());
  EXPECT_EQ(dev().counters().memoryAllocations - before, 1u);
  EXPECT_EQ(dev().readTexels(again), px);
}

TEST_F(GpuDevice, LostDeviceReleasesItsObjectsWithoutThrowing) {
  LogLines log;
  {
    // A device of its own: the fixture's must stay usable for the checks after the test.
    Device lost(*api);
    // Held by pointer so that the test can destroy the target and the command buffer at a chosen
    // moment, after the loss but before the device. The call inside decltype is not evaluated and
    // makes no attachment.
    auto   target = std::make_unique<decltype(lost.attachment(TextureFormat::RGBA8, 1, 1))>(
        lost.attachment(TextureFormat::RGBA8, 16, 16));
    auto cmd   = std::make_unique<CommandBuffer>(lost.commandBuffer());
    auto fence = lost.fence();
    {
      auto enc = cmd->startEncoding(lost);
      enc.setFramebuffer({{*target, ClearColor{1, 0, 0, 1}}});
    }
    lost.submit(*cmd, fence);
    // Not waited for: releasing the target asks the device how far it got, and it is gone.
    injectDeviceLoss(lost);
    EXPECT_NO_THROW(target.reset());
    EXPECT_NO_THROW(cmd.reset());
    // Teardown waits record the loss and return.
    lost.waitIdleForTeardown();
    // Callers that can report the loss do.
    expectGraphicsError([&] { lost.waitIdle(); }, GraphicsErrc::DeviceLost);
  }
  // Counted after the scope, so the release of both objects, the two waits and the device's own
  // destruction must together have produced a single line.
  EXPECT_EQ(log.count("graphics device lost"), 1u) << "recorded and logged once";
}

// A queue that never finishes must not leave a silent hang: a wait past the bound is logged once,
// naming its waiter and its thread, and goes on until the work is done. The line is no error: a
// long pass on a loaded software device reaches the bound too, and is no fault.
TEST_F(GpuDevice, AFenceWaitPastTheBoundIsLoggedAsLongAndGoesOn) {
  LogLines log;
  reportStuckWaitsAfter(dev(), std::chrono::milliseconds(50));
  auto target = dev().attachment(TextureFormat::RGBA8, 4, 4);
  auto cmd    = dev().commandBuffer();
  auto fence  = dev().fence();
  {
    auto enc = cmd.startEncoding(dev());
    enc.setFramebuffer({{target, ClearColor{1, 0, 0, 1}}});
  }
  std::atomic<bool>    returned{false};
  std::atomic<int64_t> waiterThread{0};
  {
    ZorvaTest::HeldQueue held(dev());
    dev().submit(cmd, fence);
    std::thread       waiter([&] {
      // Stored before the wait begins, so the id is already there when the report appears and the
      // test thread reads it.
      waiterThread = int64_t(gettid());
      fence.wait("the test's waiter");
      returned = true;
    });
    const std::string report = "GPU wait long: the test's waiter on thread ";
    // The result is checked with EXPECT, not ASSERT: returning early would destroy a thread that
    // is still joinable, which terminates the process.
    const bool        seen   = TestEnv::eventually([&] { return log.count(report) == 1; });
    EXPECT_TRUE(seen) << "no long wait reported";
    EXPECT_FALSE(returned.load()) << "a long wait goes on waiting";
    // The trailing space ends the number, so thread 123 is not mistaken for thread 1234 by the
    // prefix match.
    EXPECT_EQ(log.count(report + std::to_string(waiterThread.load()) + " "), 1u) << "the waiting thread is named";
    EXPECT_TRUE(held.held()) << "the queue moved before the report";
    // Must come before join(), as the waiter returns only once the queue has moved.
    held.release();
    waiter.join();
  }
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(log.count("GPU wait long"), 1u) << "one report per wait";
  EXPECT_EQ(log.count("GPU wait of the test's waiter on thread "), 1u) << "the late end is logged too";
  EXPECT_EQ(log.errorLines(), std::vector<std::string>{}) << "a wait that is only long is no error";
  const auto texels = dev().readTexels(target);
  ASSERT_EQ(texels.size(), 64u);
  EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}))
      << "the pass ran once the queue moved";
}

TEST_F(GpuDevice, BadArgumentsAreRejected) {
  const uint8_t px[4] = {};
  expectGraphicsError([&] { dev().attachment(TextureFormat::RGBA8, 0, 4); }, GraphicsErrc::InvalidArgument);
  expectGraphicsError([&] { dev().attachment(TextureFormat::Depth16, 4, 4); }, GraphicsErrc::InvalidArgument);
  expectGraphicsError([&] { dev().zbuffer(TextureFormat::RGBA8, 4, 4); }, GraphicsErrc::InvalidArgument);
  expectGraphicsError([&] { dev().texture(TextureFormat::Undefined, 1, 1, px); }, GraphicsErrc::InvalidArgument);
  auto tex = dev().texture(TextureFormat::RGBA8, 1, 1, px);
  // The texture was made without mips, so level 0 is its only level.
  expectGraphicsError([&] { dev().readTexels(tex, 1); }, GraphicsErrc::InvalidArgument);
  // Four bytes are a single SPIR-V word, too short even for the module header.
  expectGraphicsError([&] { dev().shader(px, 4); }, GraphicsErrc::InvalidShaderModule);
}

TEST_F(GpuDevice, FenceNeverSubmittedReturnsAtOnce) {
  Fence unused;
  unused.wait();
  EXPECT_TRUE(unused.wait(0));
  // Unlike the empty Fence above, this one belongs to a device but has no submission behind it.
  // Waiting on a plain unsignalled Vulkan fence would block, so wait() has to know that nothing
  // was submitted.
  auto f = dev().fence();
  f.wait();
  EXPECT_TRUE(f.wait(0));
}

TEST_F(GpuDevice, TwoThreadsSubmitAtOnce) {
  constexpr int            Rounds = 20;
  std::atomic<int>         mismatches{0};
  std::vector<std::thread> threads;
  for(int t = 0; t < 2; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run.
    // Command buffer, fence and target belong to one thread each, leaving the device and its queue
    // as what the two share.
    threads.emplace_back([&, t] {
      auto cmd    = dev().commandBuffer();
      auto fence  = dev().fence();
      auto target = dev().attachment(TextureFormat::RGBA8, 16, 16);
      for(int i = 0; i < Rounds; ++i) {
        // Thread 0 clears to 0 to 19 and thread 1 to 100 to 119, so a result taken from the other
        // thread cannot pass for the right one.
        const uint8_t v = uint8_t(t * 100 + i);
        {
          auto enc = cmd.startEncoding(dev());
          enc.setFramebuffer({{target, ClearColor{v / 255.f, 0, 0, 1}}});
        }
        dev().submit(cmd, fence);
        fence.wait();
        const auto px = dev().readTexels(target.texture());
        // Looks at the first and the last texel: 16 x 16 x 4 is 1024 bytes, so size - 4 is the red
        // byte of the last one.
        if(px[0] != v || px[3] != 255 || px[px.size() - 4] != v)
          ++mismatches;
      }
    });
  }
  for(auto& t : threads)
    t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(GpuDevice, EachEncodingIsSubmittedOnce) {
  auto       cmd    = dev().commandBuffer();
  auto       fence  = dev().fence();
  const auto before = dev().counters();
  expectGraphicsError([&] { dev().submit(cmd, fence); }, GraphicsErrc::InvalidArgument);
  {
    auto enc = cmd.startEncoding(dev());
    // The encoder is still alive here, so the recording is open. It closes when enc leaves the
    // scope, and only then is the submission accepted.
    expectGraphicsError([&] { dev().submit(cmd, fence); }, GraphicsErrc::InvalidArgument);
  }
  dev().submit(cmd, fence);
  fence.wait();
  // Running it again could reach objects dropped after the first submission.
  expectGraphicsError([&] { dev().submit(cmd, fence); }, GraphicsErrc::InvalidArgument);
  { auto enc = cmd.startEncoding(dev()); }
  dev().submit(cmd, fence);
  fence.wait();
  // Refused submissions are not counted.
  EXPECT_EQ(dev().counters().submissions - before.submissions, 2u);
  EXPECT_EQ(dev().counters().fenceWaits - before.fenceWaits, 2u);
}

// Texture memory is counted from the image's creation until the GPU is done with it, and its
// peak holds until reset.
TEST_F(GpuDevice, TextureMemoryIsCountedUntilFreed) {
  // Lets earlier work finish first, so that memory it still holds is not freed between the
  // snapshots and counted as a change.
  dev().waitSubmitted(10000);
  const auto before = dev().counters();
  dev().resetTexturePeak();
  {
    Attachment a    = dev().attachment(TextureFormat::RGBA8, 256, 128);
    Attachment b    = dev().attachment(TextureFormat::R8, 64, 64);
    const auto held = dev().counters();
    EXPECT_EQ(held.textures - before.textures, 2u);
    // An image takes at least its texels; a device may round up.
    EXPECT_GE(held.textureBytesHeld - before.textureBytesHeld, 256u * 128u * 4u + 64u * 64u);
    // Nothing is freed between the two snapshots, so the total ever made and the amount held grow
    // alike, and the peak, reset just before, equals what is held.
    EXPECT_EQ(held.textureBytesMade - before.textureBytesMade, held.textureBytesHeld - before.textureBytesHeld);
    EXPECT_EQ(held.textureBytesPeak, held.textureBytesHeld);
  }
  // Freed once no submission uses them: a submission after the release lets the device collect.
  auto cmd   = dev().commandBuffer();
  auto fence = dev().fence();
  { auto enc = cmd.startEncoding(dev()); }
  dev().submit(cmd, fence);
  fence.wait();
  dev().waitSubmitted(10000);
  const auto after = dev().counters();
  EXPECT_EQ(after.textureBytesHeld, before.textureBytesHeld);
  EXPECT_GT(after.textureBytesPeak, after.textureBytesHeld);
  dev().resetTexturePeak();
  // A reset lowers the peak to what is held now, not to zero.
  EXPECT_EQ(dev().counters().textureBytesPeak, after.textureBytesHeld);
}

TEST_F(GpuDevice, ReadBackIntoTheCallersImageReusesItsMemory) {
  Pixmap        rgb(2, 1, Pixmap::Format::RGB);
  const uint8_t src[] = {10, 20, 30, 200, 100, 50};
  std::memcpy(rgb.data(), src, sizeof(src));
  auto tex = dev().texture(rgb, false);

  Pixmap      into(2, 1, Pixmap::Format::RGB);
  const void* memory = into.data();
  dev().readPixels(tex, into);
  EXPECT_EQ(into, rgb);
  EXPECT_EQ(into.data(), memory) << "same size and format: the image's own memory is written";

  Pixmap other(5, 5, Pixmap::Format::RGBA16);
  dev().readPixels(tex, other);
  EXPECT_EQ(other, rgb) << "another size or format is replaced";

  auto half = dev().texture(rgb, TextureFormat::RGBA16F, false);
  // The previous call left an RGB image in other, while half floats come back as 32-bit floats, so
  // it is replaced once more and must equal what the returning overload gives.
  dev().readPixels(half, other);
  EXPECT_EQ(other, dev().readPixels(half));
}

TEST_F(GpuDevice, PixmapsUploadInTheirOwnFormatOrConverted) {
  Pixmap        rgb(2, 1, Pixmap::Format::RGB);
  const uint8_t src[] = {10, 20, 30, 200, 100, 50};
  std::memcpy(rgb.data(), src, sizeof(src));

  auto same = dev().texture(rgb, false);
  EXPECT_EQ(same.format(), TextureFormat::RGB8);
  EXPECT_EQ(dev().readPixels(same), rgb);

  // Into one 16-bit channel: red only, widened.
  auto r16  = dev().texture(rgb, TextureFormat::R16, false);
  auto back = dev().readPixels(r16);
  ASSERT_EQ(back.format(), Pixmap::Format::R16);
  uint16_t v[2];
  std::memcpy(v, back.data(), 4);
  // 257 is 65535 / 255, so widening maps 255 to 65535 exactly and 10 to 2570. The second value is
  // the red of the second pixel, byte 3 of the source.
  EXPECT_EQ(v[0], 10 * 257);
  EXPECT_EQ(v[1], 200 * 257);

  // Half floats come back as 32-bit floats.
  auto half  = dev().texture(rgb, TextureFormat::RGBA16F, false);
  auto asF32 = dev().readPixels(half);
  ASSERT_EQ(asF32.format(), Pixmap::Format::RGBA32F);
  float f[8];
  std::memcpy(f, asF32.data(), sizeof(f));
  // Index 0 is the red of the first pixel and index 5 the green of the second. The tolerance
  // covers the rounding to half precision. The alpha values at 3 and 7 are exactly 1 because an
  // RGB source has none of its own.
  EXPECT_NEAR(f[0], 10 / 255.f, 1e-3);
  EXPECT_NEAR(f[5], 100 / 255.f, 1e-3);
  EXPECT_EQ(f[3], 1.f);
  EXPECT_EQ(f[7], 1.f);
}
