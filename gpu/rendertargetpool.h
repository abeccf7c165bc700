#pragma once

#include "platform/gfx/attachment.h"
#include "platform/gfx/device.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

struct PoolEntry {
    Tempest::Attachment attachment;
    uint64_t            generation = 0;
};

// Attachments returned by render targets, kept for the next target of the same format and size.
//
// At most one pool is registered at a time; the static operations act on it under one process-wide
// mutex. GPU memory is never allocated and the result cache never emptied while that mutex is held:
// the cache returns targets to the pool while holding its own mutex, so the order is always cache
// first, pool second.
class RenderTargetPool {
  public:
    // Registers the pool (replacing a registered one). `clearCache` empties the GPU result cache;
    // the out-of-memory recovery calls it before emptying the pool.
    explicit RenderTargetPool(std::function<void()> clearCache = {});
    ~RenderTargetPool();

    RenderTargetPool(const RenderTargetPool&)            = delete;
    RenderTargetPool& operator=(const RenderTargetPool&) = delete;

    // Without mipmaps, the first pooled attachment of exactly that format and size; otherwise a new
    // one. When the device is out of GPU memory: empty the result cache, then the pool, and try
    // once more; a second failure propagates. Without a registered pool: a plain new attachment.
    static Tempest::Attachment acquire(Tempest::Device& device, Tempest::TextureFormat format, uint32_t w, uint32_t h,
                                       bool mips);
    // Pools a single-level attachment, stamped with the current generation; destroys it when no pool
    // is registered. Empty and mipmapped attachments are left to their owner.
    static void release(Tempest::Attachment&& a);
    // Drops every entry returned since the previous age, then starts a new generation. Nothing to
    // do without a registered pool.
    static void age();
    // Empties the result cache, then the pool.
    static void clear();

    // While a thread records passes into a command buffer it has not submitted yet, the targets
    // those passes use must not reach another thread through the pool. A hold, made and ended
    // on one thread, keeps what that thread releases: its own acquires take them back (its
    // later passes of the same buffer are ordered after the earlier ones), and ending the hold,
    // once the buffer has completed, hands them to the pool. A hold made while the thread holds
    // already joins the outer one, which keeps everything until it settles.
    class ThreadHold {
      public:
        ThreadHold();
        ~ThreadHold();
        ThreadHold(const ThreadHold&)            = delete;
        ThreadHold& operator=(const ThreadHold&) = delete;

        // Hands what was kept to the pool (or destroys it) and keeps holding.
        void   settle();
        size_t kept() const { return reusable.size() + dropped.size(); }

      private:
        friend class RenderTargetPool;
        std::vector<Tempest::Attachment> reusable; // single-level: taken back by acquire
        std::vector<Tempest::Attachment> dropped;  // mipmapped: destroyed at settle
        bool                             joined = false;
    };

    // Entries of the registered pool (0 without one).
    static size_t entryCount();
    // How often the registered pool has aged since it was made (0 without one).
    static uint64_t ages();

  private:
    struct Key {
        Tempest::TextureFormat format;
        uint32_t               w;
        uint32_t               h;
        friend bool            operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };

    // Entries by format and size, so that an acquire does not look at the other sizes;
    // age() removes the keys left without entries.
    std::unordered_map<Key, std::vector<PoolEntry>, KeyHash> entries;
    size_t                                                   count      = 0;
    uint64_t                                                 generation = 0;
    std::function<void()>                                    clearCache;
};
