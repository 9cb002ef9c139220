// Numbers as rows write them: whole numbers in decimal, reals as the shortest decimal that
// reads back to the same double.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace Engine {

// Room for any number AppendWhole or AppendReal writes.
constexpr std::size_t MaxNumberChars = 32;

// Writes v at p, which has MaxNumberChars of room; returns the end.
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
    return std::to_chars(p, p + MaxNumberChars, v).ptr;
}
inline char* WriteReal(char* p, double v)
{
    return std::to_chars(p, p + MaxNumberChars, v).ptr;
}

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
