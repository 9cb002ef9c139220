#include "LargeArrays.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace Flitters {

namespace {

    // Bytes, or an address, rounded up to a whole huge page.
    std::size_t Mapped(std::size_t bytes)
    {
        return (bytes + LargeArrayBytes - 1) & ~(LargeArrayBytes - 1);
    }

} // namespace

void* AllocateArray(std::size_t bytes, std::size_t alignment)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= LargeArrayBytes && bytes <= std::size_t(-1) / 2) {
        // One huge page more than needed, then what lies before the first boundary and after
        // the array's last huge page is given back.
        const std::size_t length = Mapped(bytes);
        void* map = mmap(nullptr, length + LargeArrayBytes, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
        const std::size_t before
            = (LargeArrayBytes - reinterpret_cast<std::uintptr_t>(map) % LargeArrayBytes)
            % LargeArrayBytes;
        char* const p = static_cast<char*>(map) + before;
        if (before > 0)
            munmap(map, before);
        munmap(p + length, LargeArrayBytes - before);
        // Only a request: where the system keeps no huge pages, ordinary ones back the array.
        madvise(p, length, MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new (bytes, std::align_val_t { alignment });
}

void AskHugePages(const void* p, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The request that collapses pages already in use into huge ones, from Linux 6.1.
    constexpr int Collapse = 25;
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = Mapped(from);
    const std::uintptr_t last = (from + bytes) & ~(LargeArrayBytes - 1);
    if (last <= first)
        return;
    // The request changes how the pages are held, never what they hold.
    void* const start = static_cast<char*>(const_cast<void*>(p)) + (first - from);
    madvise(start, last - first, MADV_HUGEPAGE);
    madvise(start, last - first, Collapse);
#else
    (void)p, (void)bytes;
#endif
}

void FreeArray(void* p, std::size_t bytes, std::size_t alignment) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= LargeArrayBytes && bytes <= std::size_t(-1) / 2) {
        munmap(p, Mapped(bytes));
        return;
    }
#endif
    ::operator delete (p, std::align_val_t { alignment });
}

} // namespace Flitters
