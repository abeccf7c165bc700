#include "gpu/rendertargetpool.h"

#include "platform/core/errors.h"

#include <mutex>
#include <system_error>

namespace {

// Constructed before main and alive until the process ends, like the registration it guards.
std::recursive_mutex poolMutex;
RenderTargetPool*    registered = nullptr;

bool isOutOfVideoMemory(const std::system_error& e) {
  return e.code() == make_error_code(Tempest::GraphicsErrc::OutOfVideoMemory);
}

}

RenderTargetPool::RenderTargetPool(std::function<void()> clearCache) : clearCache(std::move(clearCache)) {
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  registered = this;
}

RenderTargetPool::~RenderTargetPool() {
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    if(registered == this)
      registered = nullptr;
  }
  entries.clear();
}

Tempest::Attachment RenderTargetPool::acquire(Tempest::Device& device, Tempest::TextureFormat format, uint32_t w,
                                              uint32_t h, bool mips) {
  bool pooled = false;
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    pooled = registered != nullptr;
    if(pooled && !mips) {
      auto& e = registered->entries;
      for(size_t i = 0; i < e.size(); ++i) {
        const auto& a = e[i].attachment;
        if(a.w() == w && a.h() == h && a.format() == format) {
          Tempest::Attachment found = std::move(e[i].attachment);
          e[i]                      = std::move(e.back());
          e.pop_back();
          return found;
        }
      }
    }
  }

  try {
    return device.attachment(format, w, h, mips);
  }
  catch(const std::system_error& e) {
    if(!pooled || !isOutOfVideoMemory(e))
      throw;
  }
  clear();
  return device.attachment(format, w, h, mips);
}

void RenderTargetPool::release(Tempest::Attachment&& a) {
  if(a.isEmpty() || a.mipCount() > 1)
    return;
  Tempest::Attachment taken = std::move(a);
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  if(registered != nullptr)
    registered->entries.push_back({std::move(taken), registered->generation});
  // Without a pool the attachment goes when `taken` does (the device defers the destruction
  // until the GPU is done with it).
}

void RenderTargetPool::age() {
  std::vector<PoolEntry> dropped;
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    if(registered == nullptr)
      return;
    auto& e = registered->entries;
    for(size_t i = 0; i < e.size();) {
      if(e[i].generation == registered->generation) {
        dropped.push_back(std::move(e[i]));
        e[i] = std::move(e.back());
        e.pop_back();
      } else {
        ++i;
      }
    }
    ++registered->generation;
  }
}

void RenderTargetPool::clear() {
  std::function<void()> cache;
  {
    std::lock_guard<std::recursive_mutex> g(poolMutex);
    if(registered != nullptr)
      cache = registered->clearCache;
  }
  if(cache)
    cache();

  std::vector<PoolEntry> dropped;
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  if(registered != nullptr)
    dropped.swap(registered->entries);
}

size_t RenderTargetPool::entryCount() {
  std::lock_guard<std::recursive_mutex> g(poolMutex);
  return registered ? registered->entries.size() : 0;
}
