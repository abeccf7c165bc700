/*
 * Checks where a released render target goes: into the pool, to the thread that holds it, or to
 * destruction. The tests tell by comparing texture handles and counting pool entries. Inner braces
 * end a target's life at a chosen point, and the counts that follow depend on that order. The pool
 * is reached through static calls, while a local RenderTargetPool object puts it in place for the
 * test.
 */
#include "gpu/channelset.h"
#include "gpu/rendertarget.h"
#include "gpu/rendertargetpool.h"
#include "platform/core/errors.h"
#include "platform/gfx/faultinjection.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Tempest;
using GpuPool = ZorvaTest::GpuTest;

TEST_F(GpuPool, SameSizedTargetsAreReused) {
  RenderTargetPool pool;
  Texture2d        first;
  {
    RenderTarget t(dev(), TextureFormat::RGBA8, 64, 64);
    first = t.texture();
  }
  EXPECT_EQ(RenderTargetPool::entryCount(), 1u);
  {
    // These two differ from the pooled entry in one thing each, height or format, so neither may
    // take it and the count stays 1.
    RenderTarget other(dev(), TextureFormat::RGBA8, 64, 32);
    RenderTarget wide(dev(), TextureFormat::RGBA16, 64, 64);
    EXPECT_FALSE(other.texture() == first);
    EXPECT_FALSE(wide.texture() == first);
    EXPECT_EQ(RenderTargetPool::entryCount(), 1u);
    RenderTarget same(dev(), TextureFormat::RGBA8, RenderTarget::Size{64, 64});
    EXPECT_TRUE(same.texture() == first);
    EXPECT_EQ(RenderTargetPool::entryCount(), 0u);
  }
  // other, wide and same were alive together, so each comes back as an entry of its own.
  EXPECT_EQ(RenderTargetPool::entryCount(), 3u);
}

TEST_F(GpuPool, MipmappedTargetsAreNeverPooledNorTaken) {
  RenderTargetPool pool;
  { RenderTarget plain(dev(), TextureFormat::RGBA8, 32, 32); }
  ASSERT_EQ(RenderTargetPool::entryCount(), 1u);
  {
    // Matches the pooled target in size and format, but that one has no mipmaps and has to stay
    // where it is. The levels are 32, 16, 8, 4, 2 and 1, six in all.
    RenderTarget mipped(dev(), TextureFormat::RGBA8, 32, 32, true);
    EXPECT_EQ(mipped.attachment().mipCount(), 6u);
    EXPECT_EQ(RenderTargetPool::entryCount(), 1u);
  }
  EXPECT_EQ(RenderTargetPool::entryCount(), 1u);
}

// What a thread releases while it holds (its passes not yet submitted) never reaches another
// thread; the holding thread takes it back, and settling hands it to the pool.
TEST_F(GpuPool, AHoldKeepsReleasedTargetsWithItsThreadUntilItSettles) {
  RenderTargetPool pool;
  Texture2d        kept;
  {
    RenderTargetPool::ThreadHold hold;
    {
      RenderTarget t(dev(), TextureFormat::RGBA8, 16, 16);
      kept = t.texture();
      RenderTarget mipped(dev(), TextureFormat::RGBA8, 16, 16, true);
    }
    EXPECT_EQ(RenderTargetPool::entryCount(), 0u);
    EXPECT_EQ(hold.kept(), 2u);
    // launch::async forces a second thread, and get() waits for it, so its release has happened
    // before the count below is read.
    std::async(std::launch::async, [&] {
      RenderTarget elsewhere(dev(), TextureFormat::RGBA8, 16, 16);
      EXPECT_FALSE(elsewhere.texture() == kept) << "another thread got a held target";
    }).get();
    EXPECT_EQ(RenderTargetPool::entryCount(), 1u) << "the other thread's own release is pooled";
    {
      RenderTargetPool::ThreadHold inner;
      // The pool also has a fitting entry by now, from the other thread, yet the held target is
      // preferred. Declared after inner, again is destroyed first, while that hold still exists.
      RenderTarget                 again(dev(), TextureFormat::RGBA8, 16, 16);
      EXPECT_TRUE(again.texture() == kept) << "the holding thread takes it back";
      inner.settle();
      EXPECT_EQ(hold.kept(), 1u) << "an inner hold settles nothing of the outer one";
    }
    EXPECT_EQ(hold.kept(), 2u);
    hold.settle();
    EXPECT_EQ(hold.kept(), 0u);
    // One entry comes from the other thread and one from this hold.
    EXPECT_EQ(RenderTargetPool::entryCount(), 2u) << "the mipmapped one is destroyed, never pooled";
  }
}

TEST_F(GpuPool, AgeDropsWhatWasReturnedSinceThePreviousAge) {
  RenderTargetPool pool;
  { RenderTarget a(dev(), TextureFormat::R8, 16, 16); }
  RenderTargetPool::age();
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);

  // In use during the coming age, so the pool has nothing for that age to drop.
  RenderTarget kept(dev(), TextureFormat::R8, 16, 16);
  RenderTargetPool::age();
  { RenderTarget moved = std::move(kept); } // returned after the age: stays until the next one
  EXPECT_EQ(RenderTargetPool::entryCount(), 1u);
  RenderTarget again(dev(), TextureFormat::R8, 16, 16);
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);
  EXPECT_EQ(RenderTargetPool::ages(), 2u);
}

TEST_F(GpuPool, WithoutAPoolTargetsAreDestroyedAndAgeIsHarmless) {
  // No pool object exists yet, so these calls have nothing to act on and the age is not counted.
  RenderTargetPool::age();
  EXPECT_EQ(RenderTargetPool::ages(), 0u);
  RenderTargetPool::clear();
  Texture2d tex;
  {
    RenderTarget t(dev(), TextureFormat::RGBA8, 8, 8);
    tex = t.texture();
  }
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);
  RenderTargetPool pool;
  // The pool was made after t ended, so it cannot offer that texture.
  RenderTarget     fresh(dev(), TextureFormat::RGBA8, 8, 8);
  EXPECT_FALSE(fresh.texture() == tex);
}

TEST_F(GpuPool, OutOfMemoryEmptiesCacheThenPoolAndRetriesOnce) {
  std::atomic<int>  cacheClears{0};
  std::atomic<bool> poolFreeDuringClear{false};
  RenderTargetPool  pool([&] {
    ++cacheClears;
    // The cache hands its targets back while the pool is recovering: no lock of the pool may be
    // held here, or this would wait for ever.
    auto other          = std::async(std::launch::async, [] { RenderTargetPool::age(); });
    // A pool lock held by the recovering thread would block age(), and the wait would give up
    // after ten seconds with the flag false. The future's destructor would then still wait for the
    // thread.
    poolFreeDuringClear = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  });
  { RenderTarget a(dev(), TextureFormat::RGBA8, 16, 16); }
  { RenderTarget b(dev(), TextureFormat::RGBA8, 8, 8); }
  // Both entries are too small for the 32 by 32 request below, but the recovery has to drop them.
  ASSERT_EQ(RenderTargetPool::entryCount(), 2u);

  // Nothing of that size is pooled, the allocation fails once: recovery, then success.
  injectAllocationFailures(dev(), 1);
  RenderTarget t(dev(), TextureFormat::RGBA8, 32, 32);
  EXPECT_FALSE(t.isEmpty());
  EXPECT_EQ(cacheClears.load(), 1);
  EXPECT_TRUE(poolFreeDuringClear.load());
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);

  // Failing again after the recovery reaches the caller as the graphics error.
  injectAllocationFailures(dev(), 2);
  // t still holds its 32 by 32 target, so u needs a new allocation. The first failure starts the
  // recovery and the second hits the retry.
  try {
    RenderTarget u(dev(), TextureFormat::RGBA8, 32, 32);
    ADD_FAILURE() << "no error";
  } catch(const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(GraphicsErrc::OutOfVideoMemory));
  }
  // One more clear and not two: the failed retry starts no second recovery.
  EXPECT_EQ(cacheClears.load(), 2);
}

TEST_F(GpuPool, FourThreadsAcquireAndReleaseConcurrently) {
  RenderTargetPool         pool;
  const TextureFormat      formats[] = {TextureFormat::RGBA8, TextureFormat::R16, TextureFormat::RGBA32F};
  std::atomic<int>         wrong{0};
  std::vector<std::thread> threads;
  for(int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for(int i = 0; i < 60; ++i) {
        // Shifting by t spreads the threads over the formats, while threads 0 and 3 ask for the
        // same one in the same round and compete for it.
        const auto   f = formats[(i + t) % 3];
        RenderTarget a(dev(), f, 64, 64);
        RenderTarget b(dev(), f, 32, 64);
        if(a.format() != f || a.w() != 64 || b.w() != 32 || b.h() != 64 || a.texture() == b.texture())
          ++wrong;
      }
    });
  for(auto& th : threads)
    th.join();
  EXPECT_EQ(wrong.load(), 0);
  // At most one target per thread, size and format was ever needed at once.
  EXPECT_LE(RenderTargetPool::entryCount(), 4u * 2 * 3);
  // a and b are alive together in a round, so at least two targets must come back.
  EXPECT_GE(RenderTargetPool::entryCount(), 2u);
}

TEST_F(GpuPool, ChannelSetsHoldSevenTargetsPerTextureSet) {
  RenderTargetPool pool;
  ChannelSet       set(2, PixelFormat{64, 64, 8, 4, false});
  ASSERT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.isEmpty());

  for(size_t slot = 0; slot < ChannelTargets::Count; ++slot)
    set[1].ensure(dev(), slot, TextureFormat::RGBA8, 64, 64);
  EXPECT_FALSE(set.isEmpty());
  EXPECT_TRUE(set[0].isEmpty());

  const Texture2d before = set[1].texture(3);
  // An unchanged size and format leaves the target in place; the format change below replaces it.
  set[1].ensure(dev(), 3, TextureFormat::RGBA8, 64, 64);
  EXPECT_TRUE(set[1].texture(3) == before);
  set[1].ensure(dev(), 3, TextureFormat::R8, 64, 64);
  EXPECT_FALSE(set[1].texture(3) == before);
  EXPECT_EQ(set[1][3].format(), TextureFormat::R8);
  EXPECT_EQ(RenderTargetPool::entryCount(), 1u); // the replaced one went back

  set[0].set(6, RenderTarget(dev(), TextureFormat::RGBA8, 64, 64));
  EXPECT_TRUE(set[0].texture(6) == before); // taken from the pool
  EXPECT_THROW(set[2], std::out_of_range);
  EXPECT_THROW(set[0][7], std::out_of_range);
  EXPECT_THROW(set[0].texture(7), std::out_of_range);

  set.clear();
  EXPECT_EQ(set.size(), 0u);
  EXPECT_TRUE(set.isEmpty());
  // Seven come from set[1] and one from set[0].
  EXPECT_EQ(RenderTargetPool::entryCount(), 8u);
}

TEST_F(GpuPool, PixelFormatsBecomeFormatsTheDeviceRenders) {
  const auto& props   = dev().properties();
  const auto  formats = AttachmentFormats::forDevice(props);
  // Devices that cannot render to three channels get the four-channel format of the same depth.
  const auto  rgb8    = props.hasAttachFormat(TextureFormat::RGB8) ? TextureFormat::RGB8 : TextureFormat::RGBA8;
  const auto  rgb16   = props.hasAttachFormat(TextureFormat::RGB16) ? TextureFormat::RGB16 : TextureFormat::RGBA16;
  EXPECT_EQ(formats.rows[AttachmentFormats::Bits8][2], rgb8);
  EXPECT_EQ(formats.rows[AttachmentFormats::Bits16][2], rgb16);

  RenderTarget t(dev(), formats, PixelFormat{64, 32, 8, 3, false});
  EXPECT_EQ(t.format(), rgb8);
  EXPECT_EQ(t.w(), 64u);
  EXPECT_EQ(t.h(), 32u);
  // The last field asks for floats, so one 16-bit channel becomes R32F.
  RenderTarget f(dev(), formats, PixelFormat{4, 4, 16, 1, true});
  EXPECT_EQ(f.format(), TextureFormat::R32F);
}
