#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace Tempest {

// Blocks of at least HugePageBytes come straight from the system, aligned to a huge page and
// marked for huge pages: a large array written front to back then costs one page fault per
// 2 MB instead of one per 4 KB, which on a virtual machine dominates filling it. Smaller blocks
// come from the ordinary heap.
struct HugePages {
    static constexpr size_t HugePageBytes = size_t(2) << 20;

    // Throws std::bad_alloc when the system has no room.
    static void* allocate(size_t bytes);
    static void  release(void* p, size_t bytes) noexcept;
};

// An allocator for containers that grow large, such as the nodes of a mesh's tree.
template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
      if(n > size_t(-1) / sizeof(T))
        throw std::bad_array_new_length();
      return static_cast<T*>(HugePages::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { HugePages::release(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
      return true;
    }
};

}
