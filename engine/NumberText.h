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
