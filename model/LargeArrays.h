// Storage for the spatial index's large arrays. Over a few hundred megabytes read at random,
// a step waits on the address translation as much as on the cache: an array of 2 MiB or more
// is mapped on 2 MiB boundaries and the kernel is asked to back it with huge pages, so that a
// few hundred translations cover it. Smaller arrays, and systems without the request, take
// ordinary storage. Only the storage differs: the contents are the vector's as ever.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace Flitters {

// Bytes from which an array is mapped on its own, in huge pages where the system has them.
constexpr std::size_t LargeArrayBytes = std::size_t { 1 } << 21;

// Storage of bytes aligned to alignment (a power of two, at most 4096); throws std::bad_alloc.
void* AllocateArray(std::size_t bytes, std::size_t alignment);
// Frees what AllocateArray gave for the same bytes and alignment.
void FreeArray(void* p, std::size_t bytes, std::size_t alignment) noexcept;
// Asks the system to back the whole huge pages within [p, p + bytes), memory in use held by
// any allocator, with huge pages now, its contents kept: for large arrays read at random that
// were not allocated here. Only a request, which may be refused.
void AskHugePages(const void* p, std::size_t bytes) noexcept;

template <typename T> struct TLargeArrayAllocator {
    using value_type = T;
    TLargeArrayAllocator() = default;
    template <typename U> TLargeArrayAllocator(const TLargeArrayAllocator<U>&) noexcept { }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateArray(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeArray(p, n * sizeof(T), alignof(T)); }
    template <typename U> friend bool operator==(TLargeArrayAllocator, TLargeArrayAllocator<U>)
    {
        return true;
    }
};

template <typename T> using TLargeVector = std::vector<T, TLargeArrayAllocator<T>>;

} // namespace Flitters
