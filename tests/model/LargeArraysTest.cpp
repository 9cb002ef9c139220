// The index's array storage: aligned as its elements need (on huge-page boundaries from the
// large size on), every element readable and writable, contents kept when a vector grows.
#include "LargeArrays.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Flitters;

namespace {

struct alignas(64) TLine {
    std::uint64_t Words[8];
};

struct SizeCase {
    const char* name;
    std::size_t lines;
    std::uintptr_t alignment; // that the storage must have
};

constexpr std::size_t Huge = std::size_t { 1 } << 21;
const SizeCase Sizes[] = {
    { "one line", 1, 64 },
    { "one line short of the large size", Huge / 64 - 1, 64 },
    { "exactly the large size", Huge / 64, Huge },
    { "one line past it", Huge / 64 + 1, Huge },
    { "two and a half huge pages", 5 * Huge / 128, Huge },
};

TEST(LargeArrays, StorageIsAlignedAndWholeAndKeptWhenAVectorGrows)
{
    for (const SizeCase& s : Sizes) {
        SCOPED_TRACE(s.name);
        TLargeVector<TLine> v(s.lines);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % s.alignment, 0u);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i].Words[0] = v[i].Words[7] = i * 2654435761u;
        // Growing past the capacity moves the lines into new storage.
        v.push_back({});
        v.back().Words[7] = 12345;
        ASSERT_GT(v.capacity(), s.lines);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < s.lines; ++i)
            wrong += v[i].Words[0] != i * 2654435761u || v[i].Words[7] != i * 2654435761u;
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(v.back().Words[7], 12345u);
    }
}

} // namespace
