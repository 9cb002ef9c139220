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

    // The eight digits of y < 10^8, leading zeros too: y / 10^6 as a fixed-point number with
    // 32 bits of fraction, whose fraction times 100 gives the next two digits, and so on (one
    // more than the truncated product makes it exact for every such y).
    [[gnu::always_inline]] inline void WriteEight(char* out, std::uint64_t y)
    {
        constexpr std::uint64_t fraction = 0xffff'ffffu;
        std::uint64_t f = ((y * 281'474'977u) >> 16) + 1;
        std::memcpy(out, &Pairs[2 * (f >> 32)], 2);
        f = (f & fraction) * 100;
        std::memcpy(out + 2, &Pairs[2 * (f >> 32)], 2);
        f = (f & fraction) * 100;
        std::memcpy(out + 4, &Pairs[2 * (f >> 32)], 2);
        f = (f & fraction) * 100;
        std::memcpy(out + 6, &Pairs[2 * (f >> 32)], 2);
    }

    // A decimal of at most 17 significant digits: Digits * 10^(Exponent + 1 - Count).
    struct TDecimal {
        std::uint64_t Digits;
        int Count;
        int Exponent; // of the first digit's place
    };

    // v = m 2^-q with 2^52 < m < 2^53 and 4 <= q <= 71, and its decimal exponent e (10^e <= v
    // < 10^(e+1)) or one less, -6 at the least. Whether a decimal of p significant digits
    // reads back to v is decided exactly: v is the nearest double to every number closer to
    // it than half the gap to its neighbours, 2^-(q+1) (the same on both sides, as m is no
    // power of two). A number just that far, (2m +- 1) 2^-(q+1), has q + 1 >= 5 decimals and
    // more than 17 digits, so no candidate here is. Two decimals of 15 digits or fewer never
    // read back to the same double: the nearest one of 15 digits is the only such decimal that
    // can. The nearest of a length reads back when any of that length does; the nearest of 17
    // always does. Ties go to the even one.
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
        // Half the gap, 10^s / 2^(q+1), as a whole number of units of 10^-s and a remainder of
        // q bits: distances below compare with it in the same two parts, without a wide shift.
        const TWide unit = TWide { 1 } << q;
        const TWide halfGap = Powers[static_cast<std::size_t>(s)] / 2;
        const auto gapWhole = static_cast<std::uint64_t>(halfGap >> q);
        const TWide gapRest = halfGap & (unit - 1);
        // The nearest decimal with `cut` fewer digits than whole, when it reads back.
        const auto nearest = [&](std::uint64_t step, std::uint64_t& d) {
            d = whole / step;
            const std::uint64_t cut = whole % step;
            const std::uint64_t half = step / 2;
            const bool up = cut > half || (cut == half && (rest != 0 || (d & 1) != 0));
            d += up ? 1 : 0;
            // The distance to it, cut + rest / 2^q below or what rounding up adds above.
            std::uint64_t units = cut;
            TWide part = rest;
            if (up) {
                units = step - cut - (rest != 0 ? 1 : 0);
                part = rest != 0 ? unit - rest : 0;
            }
            return units < gapWhole || (units == gapWhole && part < gapRest);
        };
        std::uint64_t d16 = 0, d15 = 0;
        if (nearest(10, d16))
            return nearest(100, d15) ? TDecimal { d15, 15, e } : TDecimal { d16, 16, e };
        const TWide half = TWide { 1 } << (q - 1);
        const bool up = rest > half || (rest == half && (whole & 1) != 0);
        return { whole + (up ? 1 : 0), 17, e };
    }

} // namespace

char* WriteReal(char* p, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t field = bits & ((std::uint64_t { 1 } << 52) - 1);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // 2^-19 <= |v| < 2^49, and not a power of two (whose lower neighbour is nearer); zeros are
    // powers of two here.
    if (field == 0 || biased < 1023 - 19 || biased >= 1023 + 49)
        return std::to_chars(p, p + MaxNumberChars, v).ptr;
    const std::uint64_t m = field | (std::uint64_t { 1 } << 52);
    const int q = 1075 - biased;
    // floor(log10(2^k)) for the binary exponent k: the decimal one of v, or one less.
    const int e = ((biased - 1023) * 78913) >> 18;
    TDecimal d = Shortest(m, q, e);
    if (d.Digits == Power(d.Count)) {
        // Rounded up to the next power of ten.
        d = { 1, 1, d.Exponent + 1 };
    }
    // All 17 places of the digits, then zeros; the decimal's own start at its length from the
    // end, its trailing zeros left off.
    char places[40];
    places[0] = static_cast<char>('0' + d.Digits / Power(16));
    WriteEight(places + 1, d.Digits / Power(8) % Power(8));
    WriteEight(places + 9, d.Digits % Power(8));
    std::memset(places + 17, '0', 16);
    const char* const digits = places + 17 - d.Count;
    int n = d.Count;
    while (digits[n - 1] == '0')
        --n;
    const int x = d.Exponent;
    // Put together with copies of a fixed size, then copied out whole.
    char text[48];
    char* end = text;
    if (bits >> 63)
        *end++ = '-';
    // Fixed notation where it is no longer than scientific (d.ddde-XX, with a two-digit
    // exponent here).
    const int fixed = x >= 0 ? (n > x + 1 ? n + 1 : x + 1) : n + 1 - x;
    const int scientific = n + (n > 1 ? 1 : 0) + 4;
    if (scientific < fixed) {
        end[0] = digits[0];
        end[1] = '.';
        std::memcpy(end + 2, digits + 1, 16);
        end += n > 1 ? n + 1 : 1;
        const int magnitude = x < 0 ? -x : x;
        end[0] = 'e';
        end[1] = x < 0 ? '-' : '+';
        std::memcpy(end + 2, &Pairs[2 * static_cast<std::size_t>(magnitude)], 2);
        end += 4;
    } else if (x < 0) {
        // At most three zeros after the point: a longer run is scientific.
        std::memcpy(end, "0.000", 5);
        std::memcpy(end + 1 - x, digits, 17);
        end += 1 - x + n;
    } else {
        // The digits before the point, or all of them and zeros up to it; then the rest.
        std::memcpy(end, digits, 16);
        if (n > x + 1) {
            end[x + 1] = '.';
            std::memcpy(end + x + 2, digits + x + 1, 16);
            end += n + 1;
        } else {
            end += x + 1;
        }
    }
    std::memcpy(p, text, MaxNumberChars);
    return p + (end - text);
}

} // namespace Engine
