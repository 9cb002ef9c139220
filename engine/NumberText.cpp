#include "NumberText.h"

#include <array>
#include <bit>
#include <cstring>

namespace Engine {

namespace {

    using TWide = unsigned __int128;

    // The powers of ten are worked out here, at compile time, in exact whole-number
    // arithmetic on numbers of up to 16 words; a power's 128 leading bits go in the table.
    constexpr std::size_t BigWords = 16;
    using TBig = std::array<std::uint64_t, BigWords>;

    constexpr void MultiplyBy5(TBig& x)
    {
        TWide carry = 0;
        for (auto& word : x) {
            carry += TWide { word } * 5;
            word = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
    }

    constexpr void DivideBy5(TBig& x)
    {
        TWide rest = 0;
        for (std::size_t i = BigWords; i-- > 0;) {
            rest = rest << 64 | x[i];
            x[i] = static_cast<std::uint64_t>(rest / 5);
            rest %= 5;
        }
    }

    constexpr int BitLength(const TBig& x)
    {
        for (std::size_t i = BigWords; i-- > 0;)
            if (x[i] != 0)
                return static_cast<int>(64 * i) + std::bit_width(x[i]);
        return 0;
    }

    // The 128 bits of x from bit `from` up (from >= 0), or x shifted up to 128 bits.
    constexpr TWide Leading128(const TBig& x, int bits)
    {
        if (bits <= 128) {
            const TWide low = TWide { x[1] } << 64 | x[0];
            return low << (128 - bits);
        }
        const auto from = static_cast<std::size_t>(bits - 128);
        const std::size_t word = from / 64, shift = from % 64;
        const auto at = [&](std::size_t i) { return i < BigWords ? x[i] : 0; };
        const auto bitsAt = [&](std::size_t i) {
            return shift == 0 ? at(i) : at(i) >> shift | at(i + 1) << (64 - shift);
        };
        return TWide { bitsAt(word + 1) } << 64 | bitsAt(word);
    }

    // 10^p = Significand 2^(Exponent - 127), with 2^127 <= Significand < 2^128 the power's 128
    // leading bits: exact up to 10^55, cut off (rounded down) past it.
    struct TPowerOfTen {
        TWide Significand;
        int Exponent; // floor(log2 10^p)
    };

    constexpr int LeastPower = -330, MostPower = 330;

    // 10^p for p from LeastPower to MostPower. Below 1, 10^-m = 2^-m 5^-m, and 5^-m is the
    // quotient 2^T / 5^m, where T leaves the quotient at least 128 bits: whole-number quotients
    // in turn by 5 give it exactly, as the quotient of a quotient is the quotient by the
    // product.
    constexpr auto AllPowers = [] {
        std::array<TPowerOfTen, MostPower - LeastPower + 1> powers {};
        const auto at = [&](int p) -> TPowerOfTen& {
            return powers[static_cast<std::size_t>(p - LeastPower)];
        };
        TBig five {};
        five[0] = 1;
        for (int p = 0; p <= MostPower; ++p) {
            const int bits = BitLength(five);
            at(p) = { Leading128(five, bits), p + bits - 1 };
            MultiplyBy5(five);
        }
        constexpr int T = 64 * (BigWords - 1) - 64;
        TBig quotient {};
        quotient[BigWords - 2] = 1; // 2^T
        for (int m = 1; m <= -LeastPower; ++m) {
            DivideBy5(quotient);
            const int bits = BitLength(quotient);
            // 2^T / 5^m lies in [2^(bits-1), 2^bits), and is no power of two.
            at(-m) = { Leading128(quotient, bits), -m + bits - 1 - T };
        }
        return powers;
    }();

    constexpr const TPowerOfTen& PowerOfTen(int p)
    {
        return AllPowers[static_cast<std::size_t>(p - LeastPower)];
    }

    // The quotient keeps its 128 bits to the last power.
    static_assert((64 * (BigWords - 2) - 128) * 1000 >= -LeastPower * 2322);

    // floor(log10 2^e), floor(log10 (3/4 2^e)) and floor(log2 10^p) by fixed-point products,
    // checked below against the exact powers for every exponent a double has.
    constexpr int TenExponent(int e) { return (e * 1262611) >> 22; }
    constexpr int TenExponentThreeQuarters(int e) { return (e * 1262611 - 524031) >> 22; }
    constexpr int TwoExponent(int p) { return (p * 1741647) >> 19; }

    // The exponents of the normal doubles c 2^e with 2^52 <= c < 2^53.
    constexpr int LeastBinary = 1 - 1075, MostBinary = 2046 - 1075;

    constexpr bool ExponentsAreExact()
    {
        // floor(log2 (10^p / 3)): 10^p / 3 = (Significand / 3) 2^(Exponent - 127), and the
        // rounded-down significand reaches 3 2^126 exactly when the power does.
        const auto thirdExponent = [](int p) {
            const TPowerOfTen& t = PowerOfTen(p);
            return t.Significand >= TWide { 3 } << 126 ? t.Exponent - 1 : t.Exponent - 2;
        };
        for (int p = LeastPower; p <= MostPower; ++p)
            if (TwoExponent(p) != PowerOfTen(p).Exponent)
                return false;
        for (int e = LeastBinary; e <= MostBinary; ++e) {
            // 10^k <= 2^e < 10^(k+1); no power of ten but 1 is a power of two.
            const int k = TenExponent(e);
            const bool above = k == 0 ? e >= 0 : PowerOfTen(k).Exponent < e;
            const bool below = k + 1 == 0 ? e < 0 : e <= PowerOfTen(k + 1).Exponent;
            // 10^k <= 3 2^(e-2) < 10^(k+1), where 10^p / 3 is never a power of two.
            const int kq = TenExponentThreeQuarters(e);
            const bool aboveQ = thirdExponent(kq) < e - 2;
            const bool belowQ = e - 2 <= thirdExponent(kq + 1);
            if (!above || !below || !aboveQ || !belowQ)
                return false;
        }
        return true;
    }
    static_assert(ExponentsAreExact());

    // The powers WriteReal scales by, 10^-k for every k of a normal double.
    constexpr int LeastScale = -TenExponent(MostBinary), MostScale = -TenExponent(LeastBinary);
    static_assert(-TenExponentThreeQuarters(MostBinary) >= LeastScale
        && -TenExponentThreeQuarters(LeastBinary) <= MostScale);

    struct TScale {
        std::uint64_t High, Low;
    };

    constexpr auto Scales = [] {
        std::array<TScale, MostScale - LeastScale + 1> scales {};
        for (int p = LeastScale; p <= MostScale; ++p) {
            const TWide s = PowerOfTen(p).Significand;
            scales[static_cast<std::size_t>(p - LeastScale)]
                = { static_cast<std::uint64_t>(s >> 64), static_cast<std::uint64_t>(s) };
        }
        return scales;
    }();

    constexpr std::uint64_t Power(int n)
    {
        std::uint64_t p = 1;
        for (int i = 0; i < n; ++i)
            p *= 10;
        return p;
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

    // The eight digits of y < 10^8 as byte values, leading zeros too, the first in the lowest
    // byte: the two halves of four digits side by side in 32-bit lanes, each split into
    // hundreds and the rest in 16-bit lanes, each of those into tens and units in bytes. The
    // quotients come from fixed-point products, exact for the lanes' ranges (checked below).
    constexpr std::uint64_t EightDigits(std::uint64_t y)
    {
        std::uint64_t z = y / 10000 | (y % 10000) << 32;
        const std::uint64_t hundreds = (z * 5243 >> 19) & 0x0000'007f'0000'007fu;
        z = hundreds | (z - 100 * hundreds) << 16;
        const std::uint64_t tens = (z * 103 >> 10) & 0x000f'000f'000f'000fu;
        return tens | (z - 10 * tens) << 8;
    }

    constexpr bool QuotientsAreExact()
    {
        for (std::uint64_t n = 0; n < 10000; ++n)
            if ((n * 5243 >> 19) != n / 100 || (n < 100 && (n * 103 >> 10) != n / 10))
                return false;
        return EightDigits(12345678) == 0x0807'0605'0403'0201u;
    }
    static_assert(QuotientsAreExact());

    constexpr std::uint64_t Characters = 0x3030'3030'3030'3030u; // '0' in every byte

    // A decimal of 15 to 17 places: Digits * 10^(Exponent + 1 - Count), its trailing zeros
    // included.
    struct TDecimal {
        std::uint64_t Digits;
        int Count;
        int Exponent; // of the first digit's place
    };

    // v = c 2^e, 2^52 <= c < 2^53, reads back from every number closer to it than half the gap
    // to each neighbour (and from the midpoints themselves when c is even). Scaled by 10^-k,
    // where k is chosen so that the gap, u = 2^e 10^-k, lies in [1, 10) (for a power of two,
    // whose lower gap is half the upper one, 3u/4 does), the numbers that read back to v are
    // an interval [L, R] of width 1 to 10 around V = c u, V from 2^52 to 2^57. It holds at
    // least one whole number and at most one multiple of 10; all its numbers have 16 digits or
    // more before the point. So the shortest decimals that read back are the multiple of 10,
    // when there is one (any other has a digit more), or else the whole numbers in it, all of
    // one length: floor(V) or floor(V) + 1, the nearer of those within [L, R].
    //
    // V, L and R are worked out to 64 bits of fraction from the power's 128 leading bits, each
    // a little low by at most 3 units of the last bit (the power is rounded down, the bits of
    // the product below those kept are dropped). That decides each comparison above unless L
    // or R lies within those 3 units of a whole number or V of a midpoint between two: then
    // (and always when one is exactly that, as the midpoints and ties are) there is no answer
    // here, and Found is false.
    struct TShortest {
        TDecimal Decimal;
        bool Found;
    };

    [[gnu::always_inline]] inline TShortest Shortest(std::uint64_t c, int e, bool powerOfTwo)
    {
        const int k = powerOfTwo ? TenExponentThreeQuarters(e) : TenExponent(e);
        const TScale& scale = Scales[static_cast<std::size_t>(-k - LeastScale)];
        // 10^-k = S 2^(TwoExponent(-k) - 127), so V 2^64 = c 2^h S / 2^128 and u 2^64 =
        // S / 2^(64-h), with h from 1 to 4.
        const int h = TwoExponent(-k) + e + 1;
        const std::uint64_t ch = c << h;
        const TWide v = TWide { ch } * scale.High + ((TWide { ch } * scale.Low) >> 64);
        const TWide half = (TWide { scale.High } << 64 | scale.Low) >> (65 - h);
        const TWide low = v - (powerOfTwo ? half >> 1 : half);
        const TWide high = v + half;
        const auto near = [](TWide x, std::uint64_t at) {
            return static_cast<std::uint64_t>(x) - at + 3 <= 6;
        };
        if (near(low, 0) || near(high, 0) || near(v, std::uint64_t { 1 } << 63))
            return { {}, false };
        // With no whole number exactly at L or R, n >= L exactly when n > floor(L).
        const auto lowWhole = static_cast<std::uint64_t>(low >> 64);
        const auto highWhole = static_cast<std::uint64_t>(high >> 64);
        const std::uint64_t tens = highWhole / 10;
        if (10 * tens > lowWhole) {
            const int count = tens >= Power(15) ? 16 : 15;
            return { { tens, count, k + count }, true };
        }
        const auto whole = static_cast<std::uint64_t>(v >> 64);
        const bool upper = whole <= lowWhole
            || (whole + 1 <= highWhole && static_cast<std::uint64_t>(v) > std::uint64_t { 1 } << 63);
        const std::uint64_t d = whole + (upper ? 1 : 0);
        const int count = d >= Power(16) ? 17 : 16;
        return { { d, count, k + count - 1 }, true };
    }

} // namespace

char* WriteReal(char* p, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t field = bits & ((std::uint64_t { 1 } << 52) - 1);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // Zeros, subnormals, infinities and NaNs are the standard library's.
    if (biased == 0 || biased == 0x7ff)
        return std::to_chars(p, p + MaxNumberChars, v).ptr;
    const TShortest shortest = Shortest(field | (std::uint64_t { 1 } << 52), biased - 1075, field == 0);
    if (!shortest.Found)
        return std::to_chars(p, p + MaxNumberChars, v).ptr;
    const TDecimal& d = shortest.Decimal;
    // All 17 places of the digits, then zeros; the decimal's own start at its length from the
    // end, its trailing zeros (the zero bytes at the top of the last eight places, or of the
    // eight before them) left off.
    const std::uint64_t high = d.Digits / Power(8);
    const std::uint64_t middle = EightDigits(high % Power(8));
    const std::uint64_t last = EightDigits(d.Digits % Power(8));
    const int zeros = last != 0 ? std::countl_zero(last) / 8
        : middle != 0           ? 8 + std::countl_zero(middle) / 8
                                : 16;
    char places[33];
    places[0] = static_cast<char>('0' + high / Power(8));
    const std::uint64_t words[] = { middle | Characters, last | Characters, Characters,
        Characters };
    std::memcpy(places + 1, words, sizeof words);
    const char* const digits = places + 17 - d.Count;
    const int n = d.Count - zeros;
    const int x = d.Exponent;
    // Put together with copies of a fixed size, then copied out whole.
    char text[48];
    char* end = text;
    if (bits >> 63)
        *end++ = '-';
    // Fixed notation where it is no longer than scientific (d.ddde-XX, with two or three
    // digits of exponent).
    const int magnitude = x < 0 ? -x : x;
    const int fixed = x >= 0 ? (n > x + 1 ? n + 1 : x + 1) : n + 1 - x;
    const int scientific = n + (n > 1 ? 1 : 0) + (magnitude >= 100 ? 5 : 4);
    if (scientific < fixed) {
        end[0] = digits[0];
        end[1] = '.';
        std::memcpy(end + 2, digits + 1, 16);
        end += n > 1 ? n + 1 : 1;
        end[0] = 'e';
        end[1] = x < 0 ? '-' : '+';
        if (magnitude >= 100) {
            end[2] = static_cast<char>('0' + magnitude / 100);
            ++end;
        }
        std::memcpy(end + 2, &Pairs[2 * static_cast<std::size_t>(magnitude % 100)], 2);
        end += 4;
    } else if (x < 0) {
        // At most three zeros after the point: a longer run is scientific.
        std::memcpy(end, "0.000", 5);
        std::memcpy(end + 1 - x, digits, 17);
        end += 1 - x + n;
    } else if (x >= 16) {
        // Whole numbers past 2^53 in fixed notation are written exactly, not as their shortest
        // digits and zeros.
        return std::to_chars(p, p + MaxNumberChars, v).ptr;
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
