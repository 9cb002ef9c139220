// The 32-bit Mersenne Twister, word for word the generator std::mt19937 is (the same seeding,
// outputs and text form), with its state open to reading and writing: the world's random
// source saves and restores it as text far faster than the library's streams do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Flitters {

struct TTwister {
    static constexpr std::size_t StateSize = 624;
    static constexpr std::size_t Shift = 397;
    static constexpr std::uint32_t DefaultSeed = 5489u;

    explicit TTwister(std::uint32_t seed = DefaultSeed) { Seed(seed); }

    void Seed(std::uint32_t seed)
    {
        Words[0] = seed;
        for (std::size_t i = 1; i < StateSize; ++i)
            Words[i] = 1812433253u * (Words[i - 1] ^ (Words[i - 1] >> 30))
                + static_cast<std::uint32_t>(i);
        Position = StateSize;
    }

    std::uint32_t operator()()
    {
        if (Position >= StateSize)
            Regenerate();
        std::uint32_t y = Words[Position++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }

    // The whole block of words made anew from the last, as std::mt19937 makes it; out of line,
    // as it comes once in StateSize draws, so that a draw is small enough to inline.
    [[gnu::noinline]] void Regenerate()
    {
        const auto mixed = [](std::uint32_t high, std::uint32_t low, std::uint32_t far) {
            const std::uint32_t y = (high & 0x80000000u) | (low & 0x7fffffffu);
            return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
        };
        std::size_t k = 0;
        for (; k < StateSize - Shift; ++k)
            Words[k] = mixed(Words[k], Words[k + 1], Words[k + Shift]);
        for (; k < StateSize - 1; ++k)
            Words[k] = mixed(Words[k], Words[k + 1], Words[k + Shift - StateSize]);
        Words[StateSize - 1] = mixed(Words[StateSize - 1], Words[0], Words[Shift - 1]);
        Position = 0;
    }

    // The state as std::mt19937's text form writes it: the words in order, then the position
    // of the next one to hand out (StateSize when a new block is due).
    std::array<std::uint32_t, StateSize> Words {};
    std::size_t Position = StateSize;
    // The same state, word for word and at the same place in it.
    friend bool operator==(const TTwister&, const TTwister&) = default;
};

} // namespace Flitters
