#include "NumberText.h"

#include <array>
#include <bit>
#include <cstring>

namespace Engine {

namespace {

    using TWide = unsigned __int128;

    // 10^n for n from 0 to 22, wide: 10^22 times a 53-bit significand still fits.
    constexpr auto Powers = [] {
        std::array<TWide, 23> powers {};
        TWide p = 1;
        for (auto& power : powers) {
            power = p;
            p *= 10;
        }
        return powers;
    }();

    constexpr std::uint64_t Power(int n)
    {
        return static_cast<std::uint64_t>(Powers[static_cast<std::size_t>(n)]);
    }

    // "00", "01", ... "99".
    constexpr auto Pairs = [] {
        std::array<char, 200> pairs {};
        for (std::size_t i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
        return pairs;
    }();

    // The n digits of d, ending at end.
    void WriteDigits(char* end, std::uint64_t d, int n)
    {
        for (; n >= 2; n -= 2) {
            end -= 2;
            std::memcpy(end, &Pairs[2 * (d % 100)], 2);
            d /= 100;
        }
        if (n != 0)
            end[-1] = static_cast<char>('0' + d);
    }

    // The digits of the shortest form: Digits, without trailing zeros, has Count of them, the
    // first at the place 10^Exponent.
    struct TDecimal {
        std::uint64_t Digits;
        int Count;
        int Exponent;
    };

    // v = m 2^-q with 2^52 < m < 2^53 and 4 <= q <= 71, and its decimal exponent e (10^e <= v
    // < 10^(e+1)) or one less, -6 at the least. Whether a decimal of p significant digits
    // reads back to v is decided exactly: v is the nearest double to every number closer to
    // it than half the gap to its neighbours, 2^-(q+1) (the same on both sides, as m is no
    // power of two). A number just that far, (2m +- 1) 2^-(q+1), has q + 1 >= 5 decimals and
    // more than 17 digits, so no candidate here is. Two decimals of 15 digits or fewer never
    // read back to the same double: the nearest one of 15 digits is the only such decimal that
    // can; failing that the nearest of 16 (the nearest of a length reads back when any does),
    // and then of 17, which always reads back. Ties go to the even one.
    TDecimal Shortest(std::uint64_t m, int q, int e)
    {
        std::uint64_t whole = 0;
        TWide rest = 0;
        int s = 0;
        for (;;) {
            // v 10^s = whole + rest / 2^q, with 10^16 <= whole < 10^17 once e is right.
            s = 16 - e;
            const TWide x = TWide { m } * Powers[static_cast<std::size_t>(s)];
            whole = static_cast<std::uint64_t>(x >> q);
            rest = x & ((TWide { 1 } << q) - 1);
            if (whole < Power(17))
                break;
            ++e;
        }
        // In units of 10^-s 2^-(q+1), half the gap is 10^s.
        const TWide tolerance = Powers[static_cast<std::size_t>(s)];
        for (const int cut : { 2, 1 }) {
            const std::uint64_t step = Power(cut);
            std::uint64_t d = whole / step;
            // What is cut off, and what rounding up adds, in units of 10^-s 2^-q.
            const TWide below = (TWide { whole % step } << q) + rest;
            const TWide above = (TWide { step } << q) - below;
            const bool up = below > above || (below == above && (d & 1) != 0);
            const TWide distance = 2 * (up ? above : below);
            if (distance < tolerance)
                return { d + (up ? 1 : 0), 17 - cut, e };
        }
        const TWide half = TWide { 1 } << (q - 1);
        const bool up = rest > half || (rest == half && (whole & 1) != 0);
        return { whole + (up ? 1 : 0), 17, e };
    }

} // namespace

char* WriteReal(char* p, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    if (bits >> 63)
        *p++ = '-';
    if ((bits << 1) == 0) {
        *p = '0';
        return p + 1;
    }
    const std::uint64_t field = bits & ((std::uint64_t { 1 } << 52) - 1);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // 2^-19 <= |v| < 2^49, and not a power of two (whose lower neighbour is nearer).
    if (field == 0 || biased < 1023 - 19 || biased >= 1023 + 49)
        return std::to_chars(p, p + MaxNumberChars, std::bit_cast<double>(bits << 1 >> 1)).ptr;
    const std::uint64_t m = field | (std::uint64_t { 1 } << 52);
    const int q = 1075 - biased;
    // floor(log10(2^k)) for the binary exponent k: the decimal one of v, or one less.
    const int e = ((biased - 1023) * 78913) >> 18;
    TDecimal d = Shortest(m, q, e);
    if (d.Digits == Power(d.Count)) {
        // Rounded up to the next power of ten.
        d = { 1, 1, d.Exponent + 1 };
    }
    while (d.Digits % 10 == 0) {
        d.Digits /= 10;
        --d.Count;
    }
    const int n = d.Count;
    const int x = d.Exponent;
    // Fixed notation where it is no longer than scientific (d.ddde-XX, with a two-digit
    // exponent here).
    const int fixed = x >= 0 ? (n > x + 1 ? n + 1 : x + 1) : n + 1 - x;
    const int scientific = n + (n > 1 ? 1 : 0) + 4;
    if (scientific < fixed) {
        WriteDigits(p + 1 + n, d.Digits, n);
        p[0] = p[1];
        char* end = p + 1;
        if (n > 1) {
            p[1] = '.';
            end = p + 1 + n;
        }
        const int magnitude = x < 0 ? -x : x;
        end[0] = 'e';
        end[1] = x < 0 ? '-' : '+';
        std::memcpy(end + 2, &Pairs[static_cast<std::size_t>(2 * magnitude)], 2);
        return end + 4;
    }
    if (x < 0) {
        // At most three zeros after the point: a longer run is scientific.
        std::memcpy(p, "0.000", 5);
        char* const end = p + 1 - x + n;
        WriteDigits(end, d.Digits, n);
        return end;
    }
    if (n <= x + 1) {
        WriteDigits(p + n, d.Digits, n);
        std::memset(p + n, '0', static_cast<std::size_t>(x + 1 - n));
        return p + x + 1;
    }
    // The digits one place on, then those before the point moved back in front of it.
    WriteDigits(p + 1 + n, d.Digits, n);
    std::memmove(p, p + 1, static_cast<std::size_t>(x + 1));
    p[x + 1] = '.';
    return p + 1 + n;
}

} // namespace Engine
