// Numbers as rows write them: whole numbers in decimal, reals as the shortest decimal that
// reads back to the same double.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace Engine {

// Room for any number AppendWhole or AppendReal writes.
constexpr std::size_t MaxNumberChars = 32;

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
    return std::to_chars(p, p + MaxNumberChars, v).ptr;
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
