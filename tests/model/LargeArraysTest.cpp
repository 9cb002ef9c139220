// The index's array storage: aligned as its elements need (on huge-page boundaries from the
// large size on), every element readable and writable, contents kept when a vector grows.
#include "LargeArrays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// Memory from any allocator asked for huge pages keeps every byte, whatever its size and
// however it lies against the huge-page boundaries (here from 1 byte to 3 huge pages, at an odd
// offset from the allocator's start).
TEST(LargeArrays, MemoryAskedForHugePagesKeepsItsContents)
{
    for (const std::size_t bytes : { std::size_t { 1 }, Huge - 1, Huge + 4097, 3 * Huge }) {
        SCOPED_TRACE(bytes);
        std::vector<std::uint8_t> held(bytes + 3);
        for (std::size_t i = 0; i < held.size(); ++i)
            held[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
        const std::vector<std::uint8_t> before = held;
        AskHugePages(held.data() + 3, bytes);
        EXPECT_TRUE(held == before);
    }
}

} // namespace
