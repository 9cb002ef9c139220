// Numbers as rows write them: whole numbers in decimal, reals as the shortest decimal that
// reads back to the same double.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace Engine {

namespace NumberText {

    // The eight digits of y < 10^8 as byte values, leading zeros too, the first in the lowest
    // byte: the two halves of four digits side by side in 32-bit lanes, each split into
    // hundreds and the rest in 16-bit lanes, each of those into tens and units in bytes. The
    // quotients come from fixed-point products, exact for the lanes' ranges (checked in
    // NumberText.cpp).
    constexpr std::uint64_t EightDigits(std::uint64_t y)
    {
        // Each step's quotient q and rest r go side by side as q + r 2^w = z 2^w - q (divisor
        // 2^w - 1).
        const std::uint64_t tenThousands = (y * 109'951'163u) >> 40;
        std::uint64_t z = (y << 32) - tenThousands * ((std::uint64_t { 10000 } << 32) - 1);
        const std::uint64_t hundreds = (z * 5243 >> 19) & 0x0000'007f'0000'007fu;
        z = (z << 16) - hundreds * ((100 << 16) - 1);
        const std::uint64_t tens = (z * 103 >> 10) & 0x000f'000f'000f'000fu;
        return (z << 8) - tens * ((10 << 8) - 1);
    }

    inline constexpr std::uint64_t Characters = 0x3030'3030'3030'3030u; // '0' in every byte

} // namespace NumberText

// Room for any number AppendWhole or AppendReal writes.
constexpr std::size_t MaxNumberChars = 32;

// WriteWhole past three digits, out of line.
char* WriteLongWhole(char* p, std::int64_t v);

// Writes v at p, which has MaxNumberChars of room (WriteReal may fill all of it, past its text);
// returns the end.
inline char* WriteWhole(char* p, std::int64_t v)
{
    // Most numbers of a row are counts below 100 (events, ages, places): those are written
    // directly, without the general conversion's work of counting digits.
    const auto u = static_cast<std::uint64_t>(v);
    if (u < 10) {
        *p = static_cast<char>('0' + u);
        return p + 1;
    }
    if (u < 100) {
        p[0] = static_cast<char>('0' + u / 10);
        p[1] = static_cast<char>('0' + u % 10);
        return p + 2;
    }
    // Ages, healths and the food centre's places mostly have three digits.
    if (u < 1000) {
        p[0] = static_cast<char>('0' + u / 100);
        p[1] = static_cast<char>('0' + u / 10 % 10);
        p[2] = static_cast<char>('0' + u % 10);
        return p + 3;
    }
    return WriteLongWhole(p, v);
}
// The shortest decimal that reads back to v, nearest to v where several are that short, in
// fixed notation where that is no longer than scientific: what std::to_chars(p, end, v) writes.
// Reals from about 0.001 to 5e14 are worked out here in exact whole-number arithmetic, which
// takes a fraction of the general conversion's work; other reals go to std::to_chars.
char* WriteReal(char* p, double v);

inline void AppendWhole(std::string& out, std::int64_t v)
{
    char buf[MaxNumberChars];
    out.append(buf, static_cast<std::size_t>(WriteWhole(buf, v) - buf));
}
inline void AppendReal(std::string& out, double v)
{
    char buf[MaxNumberChars];
    out.append(buf, static_cast<std::size_t>(WriteReal(buf, v) - buf));
}

} // namespace Engine
