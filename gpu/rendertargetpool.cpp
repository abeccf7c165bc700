/*
 * Recycles GPU attachments between render targets of equal format and size. A released attachment
 * goes to the releasing thread's hold if there is one, otherwise to the registered pool; an
 * acquire looks in the same two places, in that order, before it asks the device. The hold is
 * thread-local and needs no lock, while the registration is read and changed under the mutex.
 * Attachments that leave the pool for good are destroyed after the mutex is unlocked.
 */
#include "gpu/rendertargetpool.h"

#include "platform/core/errors.h"

#include <mutex>
#include <system_error>

namespace {

// Constructed before main and alive until the process ends, like the registration it guards.
std::recursive_mutex                       poolMutex;
RenderTargetPool*                          registered = nullptr;
// The outermost hold of this thread. It is null while that hold settles, so that releases reach
// the pool.
thread_local RenderTargetPool::ThreadHold* threadHold = nullptr;

bool isOutOfVideoMemory(const std::system_error& e) {
  return e.code() == make_error_code(Tempest::GraphicsErrc::OutOfVideoMemory);
}

}

size_t RenderTargetPool::KeyHash::operator()(const Key& k) const {
  // The width sits in the upper half, so the low 32 bits of the product depend on the height
  // alone. Folding the high bits down lets sizes such as 512 x 256 and 1024 x 256 differ in the
  // low bits too.
  const uint64_t bits = (uint64_t(k.w) << 32 | k.h) * 0x9E3779B97F4A7C15ull;
  return size_t((bits ^ (bits >> 29)) + uint64_t(k.format) * 0xBF58476D1CE4E5B9ull);
}

RenderTargetPool::RenderTargetPool(std::function<void()> clearCache) : clearCache(std::move(clearCache)) {
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  registered = this;
}

RenderTargetPool::~RenderTargetPool() {
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    // A pool made later may have taken over the registration, which must then stay.
    if(registered == this)
      registered = nullptr;
  }
  entries.clear();
}

RenderTargetPool::ThreadHold::ThreadHold() {
  joined = threadHold != nullptr;
  if(!joined)
    threadHold = this;
}

RenderTargetPool::ThreadHold::~ThreadHold() {
  if(joined)
    return;
  threadHold = nullptr;
  settle();
}

void RenderTargetPool::ThreadHold::settle() {
  if(joined)
    return;
  std::vector<Tempest::Attachment> back;
  back.swap(reusable);
  dropped.clear();
  // With the hold still set, release() would put each attachment straight back into it. The
  // destructor has already cleared the pointer, so there null is saved and restored.
  ThreadHold* const self = threadHold;
  threadHold             = nullptr;
  for(auto& a : back)
    RenderTargetPool::release(std::move(a));
  threadHold = self;
}

Tempest::Attachment RenderTargetPool::acquire(Tempest::Device& device, Tempest::TextureFormat format, uint32_t w,
                                              uint32_t h, bool mips) {
  if(threadHold != nullptr && !mips) {
    // The thread's own targets come first and need no lock. Order in the list does not matter, so
    // the last entry fills the gap.
    auto& kept = threadHold->reusable;
    for(size_t i = 0; i < kept.size(); ++i) {
      if(kept[i].format() != format || kept[i].w() != w || kept[i].h() != h)
        continue;
      Tempest::Attachment found = std::move(kept[i]);
      kept[i]                   = std::move(kept.back());
      kept.pop_back();
      return found;
    }
  }
  bool pooled = false;
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    pooled = registered != nullptr;
    if(pooled && !mips) {
      const auto at = registered->entries.find(Key{format, w, h});
      if(at != registered->entries.end() && !at->second.empty()) {
        // The emptied list stays until the next age(), so that releasing this size again
        // allocates nothing.
        auto&               e     = at->second;
        Tempest::Attachment found = std::move(e.front().attachment);
        e.front()                 = std::move(e.back());
        e.pop_back();
        --registered->count;
        return found;
      }
    }
  }

  try {
    return device.attachment(format, w, h, mips);
  } catch(const std::system_error& e) {
    // Other errors, and a full device without a pool, go straight to the caller, since emptying
    // the pool would not help them.
    if(!pooled || !isOutOfVideoMemory(e))
      throw;
  }
  // The mutex is no longer held here: clear() calls the result cache, which takes its own mutex
  // first.
  clear();
  return device.attachment(format, w, h, mips);
}

void RenderTargetPool::release(Tempest::Attachment&& a) {
  if(a.isEmpty())
    return;
  if(threadHold != nullptr) {
    (a.mipCount() > 1 ? threadHold->dropped : threadHold->reusable).push_back(std::move(a));
    return;
  }
  if(a.mipCount() > 1)
    return;
  // Declared before the guard, so that an attachment no pool takes is destroyed after the unlock.
  Tempest::Attachment                   taken = std::move(a);
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  if(registered != nullptr) {
    // The key is read before the attachment is moved into its entry.
    const Key key{taken.format(), taken.w(), taken.h()};
    registered->entries[key].push_back({std::move(taken), registered->generation});
    ++registered->count;
  }
  // Without a pool the attachment goes when `taken` does (the device defers the destruction
  // until the GPU is done with it).
}

void RenderTargetPool::age() {
  std::vector<PoolEntry> dropped;
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    if(registered == nullptr)
      return;
    auto& byKey = registered->entries;
    for(auto at = byKey.begin(); at != byKey.end();) {
      auto& e = at->second;
      for(size_t i = 0; i < e.size();) {
        if(e[i].generation == registered->generation) {
          dropped.push_back(std::move(e[i]));
          // The last entry fills the gap and i stays, so that the moved entry is examined next.
          e[i] = std::move(e.back());
          e.pop_back();
        } else {
          ++i;
        }
      }
      at = e.empty() ? byKey.erase(at) : std::next(at);
    }
    registered->count -= dropped.size();
    ++registered->generation;
  }
}

void RenderTargetPool::clear() {
  // Copied under the mutex but called after it is released, because the cache returns its targets
  // through release().
  std::function<void()> cache;
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    if(registered != nullptr)
      cache = registered->clearCache;
  }
  if(cache)
    cache();

  // Declared before the guard, so the swapped-out entries are destroyed once the mutex is free.
  decltype(entries)                     dropped;
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  if(registered != nullptr) {
    dropped.swap(registered->entries);
    registered->count = 0;
  }
}

size_t RenderTargetPool::entryCount() {
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  return registered ? registered->count : 0;
}

uint64_t RenderTargetPool::ages() {
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  return registered ? registered->generation : 0;
}
