#include "NumberText.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine {

using NumberText::Characters;
using NumberText::EightDigits;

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
                return static_cast<int>(64 * i + std::bit_width(x[i]));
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
    static_assert(
        (64 * (BigWords - 2) - 128) * 1000 >= static_cast<std::size_t>(-LeastPower) * 2322);

    // floor(log10 2^e), floor(log10 (3/4 2^e)) and floor(log2 10^p) by fixed-point products,
    // checked below against the exact powers for every exponent a double has.
    constexpr int TenExponent(int e)
    {
        return (e * 1262611) >> 22;
    }
    constexpr int TenExponentThreeQuarters(int e)
    {
        return (e * 1262611 - 524031) >> 22;
    }
    constexpr int TwoExponent(int p)
    {
        return (p * 1741647) >> 19;
    }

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

    // For each biased exponent of a normal double, whose binary exponent is e, the gap between
    // doubles of that exponent scaled by 10^-k with k = TenExponent(e), u = 2^e 10^-k in
    // [1, 10), as u 2^124 rounded down: the power's leading bits shifted by 3 - e -
    // floor(log2 10^-k), which lies in [0, 4] (the quotient of a rounded-down quotient is the
    // rounded-down quotient).
    constexpr int GapShift(int e)
    {
        const int p = -TenExponent(e);
        return 3 - e - PowerOfTen(p).Exponent;
    }

    constexpr bool GapShiftsFit()
    {
        for (int e = LeastBinary; e <= MostBinary; ++e)
            if (GapShift(e) < 0 || GapShift(e) > 4)
                return false;
        return true;
    }
    static_assert(GapShiftsFit());

    struct TGap {
        std::uint64_t High, Low;
    };

    constexpr auto Gaps = [] {
        std::array<TGap, 2047> gaps {};
        for (std::size_t biased = 1; biased <= 2046; ++biased) {
            const int e = static_cast<int>(biased) - 1075;
            const TWide u = PowerOfTen(-TenExponent(e)).Significand >> GapShift(e);
            gaps[biased] = { static_cast<std::uint64_t>(u >> 64), static_cast<std::uint64_t>(u) };
        }
        return gaps;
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

    constexpr bool QuotientsAreExact()
    {
        for (std::uint64_t n = 0; n < 10000; ++n)
            if ((n * 5243 >> 19) != n / 100
                || (n < 100 && ((n * 103 >> 10) != n / 10 || (n * 6554 >> 16) != n / 10)))
                return false;
        // floor(y m / 2^s) = floor(y / d) while y (d m - 2^s) < 2^s: y / 10^4 for y < 10^8,
        // y / 10^8 for y < 10^9.
        if ((std::uint64_t { 1'441'151'881 } * 100'000'000 - (std::uint64_t { 1 } << 57))
                * 1'000'000'000
            >= std::uint64_t { 1 } << 57)
            return false;
        if ((std::uint64_t { 109'951'163 } * 10000 - (std::uint64_t { 1 } << 40)) * 100'000'000
            >= std::uint64_t { 1 } << 40)
            return false;
        return EightDigits(12345678) == 0x0807'0605'0403'0201u
            && EightDigits(99999999) == 0x0909'0909'0909'0909u && EightDigits(0) == 0
            && EightDigits(10000000) == 1;
    }
    static_assert(QuotientsAreExact());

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
    // V, L and R are worked out to 64 bits of fraction from u's 128 leading bits, each off by
    // less than 3 units of the last bit (u is rounded down, and the bits of the product below
    // those kept are dropped). That decides each comparison above unless L or R lies within
    // those 3 units of a whole number or V of a midpoint between two: then (and always when one
    // is exactly that, as the midpoints and ties are) there is no answer here, and Digits is 0.
    //
    // The answer is the 17 digits of D, with 10^16 <= D < 10^17, times 10^(Exponent - 16):
    // the decimal's trailing zeros included.
    struct TDecimal {
        std::uint64_t Digits;
        int Exponent; // of the first digit's place
    };

    template <bool PowerOfTwo>
    [[gnu::always_inline]] inline TDecimal Shortest(std::uint64_t c, int biased)
    {
        const int e = biased - 1075;
        int k = TenExponent(e);
        const TGap& gap = Gaps[static_cast<std::size_t>(biased)];
        std::uint64_t uHigh = gap.High, uLow = gap.Low;
        if (PowerOfTwo && TenExponentThreeQuarters(e) != k) {
            // 3u/4 < 1: one power of ten lower, where 10u is still below 2^128.
            const TWide u = (TWide { uHigh } << 64 | uLow) * 10;
            uHigh = static_cast<std::uint64_t>(u >> 64);
            uLow = static_cast<std::uint64_t>(u);
            --k;
        }
        // V 2^64 = 16c u 2^124 / 2^64, and u/2 2^64 = u 2^124 / 2^61.
        const std::uint64_t c16 = c << 4;
        const TWide v = TWide { c16 } * uHigh + ((TWide { c16 } * uLow) >> 64);
        const TWide half = (TWide { uHigh } << 3) | (uLow >> 61);
        const TWide low = v - (PowerOfTwo ? half >> 1 : half);
        const TWide high = v + half;
        const auto near
            = [](TWide x, std::uint64_t at) { return static_cast<std::uint64_t>(x) - at + 3 <= 6; };
        if (near(low, 0) || near(high, 0) || near(v, std::uint64_t { 1 } << 63)) [[unlikely]]
            return { 0, 0 };
        // With no whole number exactly at L or R, n >= L exactly when n > floor(L).
        const auto lowWhole = static_cast<std::uint64_t>(low >> 64);
        const auto highWhole = static_cast<std::uint64_t>(high >> 64);
        std::uint64_t d = highWhole / 10 * 10;
        if (d <= lowWhole) {
            const auto whole = static_cast<std::uint64_t>(v >> 64);
            const bool upper = whole <= lowWhole
                || (whole + 1 <= highWhole && static_cast<std::uint64_t>(v) >> 63 != 0);
            d = whole + (upper ? 1 : 0);
        }
        const bool short16 = d < Power(16);
        return { short16 ? 10 * d : d, k + (short16 ? 15 : 16) };
    }

    // Digits go into words first digit lowest, and words to memory lowest byte first.
    static_assert(std::endian::native == std::endian::little);

    inline void Store(char* p, std::uint64_t bytes)
    {
        std::memcpy(p, &bytes, sizeof bytes);
    }

    // The 16 digits of m 10^8 + l (m, l < 10^8) as characters, the first at the lowest
    // address, and the length of the decimal of 17 digits whose last 16 they are, without its
    // trailing zeros.
    struct TSixteen {
        std::array<std::uint64_t, 2> Characters;
        int Length;
    };

    // Eight digits at a time, the trailing zeros the zero bytes at the top of the last word or
    // of both.
    constexpr TSixteen SixteenDigitsByWords(std::uint64_t m, std::uint64_t l)
    {
        const std::uint64_t middle = EightDigits(m), last = EightDigits(l);
        const int zeros = last != 0 ? std::countl_zero(last) / 8
            : middle != 0           ? 8 + std::countl_zero(middle) / 8
                                    : 16;
        return { { middle | Characters, last | Characters }, 17 - zeros };
    }
    static_assert(SixteenDigitsByWords(12345678, 90000000).Length == 10
        && SixteenDigitsByWords(10000000, 0).Length == 2 && SixteenDigitsByWords(0, 0).Length == 1
        && SixteenDigitsByWords(1, 99999999).Length == 17
        && SixteenDigitsByWords(12345678, 90000000).Characters[1] == 0x3030'3030'3030'3039u);

#if defined(__SSE2__)
    // The same steps as EightDigits on both halves at once in the lanes of a vector register:
    // 10^4s by 32 x 32-bit products, then hundreds and tens by the high halves of 16-bit
    // products (n 5243 / 2^19 and n 6554 / 2^16, exact for n < 10^4 and n < 100).
    inline TSixteen SixteenDigits(std::uint64_t m, std::uint64_t l)
    {
        // The multipliers of the rests, hidden from the compiler, which would otherwise make
        // each product of lanes a longer run of shifts and adds.
        __m128i hundred = _mm_set1_epi16(100), ten = _mm_set1_epi16(10);
        asm("" : "+x"(hundred), "+x"(ten));
        const __m128i y = _mm_set_epi64x(static_cast<long long>(l), static_cast<long long>(m));
        const __m128i q = _mm_srli_epi64(_mm_mul_epu32(y, _mm_set1_epi32(109'951'163)), 40);
        const __m128i r = _mm_sub_epi64(y, _mm_mul_epu32(q, _mm_set1_epi32(10000)));
        __m128i z = _mm_or_si128(q, _mm_slli_epi64(r, 32));
        const __m128i h = _mm_srli_epi16(_mm_mulhi_epu16(z, _mm_set1_epi16(5243)), 3);
        z = _mm_or_si128(h, _mm_slli_epi32(_mm_sub_epi16(z, _mm_mullo_epi16(h, hundred)), 16));
        const __m128i t = _mm_mulhi_epu16(z, _mm_set1_epi16(6554));
        z = _mm_or_si128(t, _mm_slli_epi16(_mm_sub_epi16(z, _mm_mullo_epi16(t, ten)), 8));
        // A bit for each digit that is not 0; the length reaches past the last of them.
        const auto nonZero = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(z, _mm_setzero_si128())) ^ 0xffff);
        TSixteen sixteen {};
        const __m128i characters = _mm_or_si128(z, _mm_set1_epi8('0'));
        std::memcpy(sixteen.Characters.data(), &characters, sizeof characters);
        sixteen.Length = static_cast<int>(std::bit_width(nonZero << 1 | 1));
        return sixteen;
    }
#else
    constexpr TSixteen SixteenDigits(std::uint64_t m, std::uint64_t l)
    {
        return SixteenDigitsByWords(m, l);
    }
#endif

    // The decimal in fixed or scientific notation at p, with a minus sign when `negative`.
    [[gnu::always_inline]] inline char* Format(char* p, TDecimal d, bool negative, double v)
    {
        // The 17 digits as a first one and sixteen more; the decimal's length n leaves off its
        // trailing zeros.
        const std::uint64_t high = d.Digits / Power(8);
        const std::uint64_t first = (high * 1'441'151'881u) >> 57; // high / 10^8, high < 10^9
        const TSixteen sixteen = SixteenDigits(high - first * Power(8), d.Digits - high * Power(8));
        const auto rest = [&sixteen](char* at) {
            std::memcpy(at, sixteen.Characters.data(), sizeof sixteen.Characters);
        };
        const int n = sixteen.Length;
        const int x = d.Exponent;
        const auto digit = static_cast<char>('0' + first);
        // Written straight into p's room with stores of whole words, some past the text's end.
        *p = '-';
        char* q = p + (negative ? 1 : 0);
        const auto belowOne = [&] {
            // At most three zeros after the point.
            Store(q, 0x3030'3030'3030'2e30u); // "0.000000"
            q[1 - x] = digit;
            rest(q + 2 - x);
            return q + 1 - x + n;
        };
        const auto fromOne = [&] {
            q[0] = digit;
            rest(q + 1);
            if (n <= x + 1) // a whole number, its zeros up to the point among the 17 digits
                return q + x + 1;
            // The digits after the point one place on, whole words at a time: at most eight
            // of them when x >= 8.
            Store(q + 17, Characters);
            if (x < 8) {
                TWide after = 0;
                std::memcpy(&after, q + x + 1, sizeof after);
                std::memcpy(q + x + 2, &after, sizeof after);
            } else {
                std::uint64_t after = 0;
                std::memcpy(&after, q + x + 1, sizeof after);
                Store(q + x + 2, after);
            }
            q[x + 1] = '.';
            return q + n + 1;
        };
        // Fixed notation where it is no longer than scientific (d.ddde-XX: two digits of
        // exponent wherever fixed notation could be as short): from 3 or 4 zeros after the
        // point to 3 or 4 zeros before it, 4 where a point is written in scientific; so always
        // from 0.001 to below 10^5.
        if (static_cast<unsigned>(x + 3) <= 7)
            return x < 0 ? belowOne() : fromOne();
        const int point = n > 1 ? 1 : 0;
        if (static_cast<unsigned>(x + 3 + point) > static_cast<unsigned>(n + 6 + 2 * point)) {
            q[0] = digit;
            q[1] = '.';
            rest(q + 2);
            q += n + point;
            const int magnitude = x < 0 ? -x : x;
            q[0] = 'e';
            q[1] = x < 0 ? '-' : '+';
            if (magnitude >= 100) {
                q[2] = static_cast<char>('0' + magnitude / 100);
                ++q;
            }
            std::memcpy(q + 2, &Pairs[2 * static_cast<std::size_t>(magnitude % 100)], 2);
            return q + 4;
        }
        if (x < 0)
            return belowOne();
        if (x >= 16) [[unlikely]] {
            // Whole numbers past 2^53 in fixed notation are written exactly, not as their
            // shortest digits and zeros.
            return std::to_chars(p, p + MaxNumberChars, v).ptr;
        }
        return fromOne();
    }

    // Powers of two, whose lower neighbour is nearer, apart.
    [[gnu::noinline]] char* WritePowerOfTwo(char* p, double v, int biased)
    {
        const TDecimal d = Shortest<true>(std::uint64_t { 1 } << 52, biased);
        if (d.Digits == 0)
            return std::to_chars(p, p + MaxNumberChars, v).ptr;
        return Format(p, d, std::bit_cast<std::uint64_t>(v) >> 63 != 0, v);
    }

} // namespace

char* WriteLongWhole(char* p, std::int64_t v)
{
    // Steps and ids up to 8 digits: all eight made at once, the leading zeros shifted out of
    // the word's low bytes.
    const auto u = static_cast<std::uint64_t>(v);
    if (u < 100'000'000) {
        const int length = 3 + (u >= 1'000 ? 1 : 0) + (u >= 10'000 ? 1 : 0) + (u >= 100'000 ? 1 : 0)
            + (u >= 1'000'000 ? 1 : 0) + (u >= 10'000'000 ? 1 : 0);
        Store(p, (EightDigits(u) | Characters) >> (8 * (8 - length)));
        return p + length;
    }
    return std::to_chars(p, p + MaxNumberChars, v).ptr;
}

char* WriteReal(char* p, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t field = bits & ((std::uint64_t { 1 } << 52) - 1);
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    // Zeros, subnormals, infinities and NaNs are the standard library's.
    if (static_cast<unsigned>(biased - 1) >= 0x7fe) [[unlikely]]
        return std::to_chars(p, p + MaxNumberChars, v).ptr;
    if (field == 0) [[unlikely]]
        return WritePowerOfTwo(p, v, biased);
    const TDecimal d = Shortest<false>(field | (std::uint64_t { 1 } << 52), biased);
    if (d.Digits == 0) [[unlikely]]
        return std::to_chars(p, p + MaxNumberChars, v).ptr;
    return Format(p, d, bits >> 63 != 0, v);
}

} // namespace Engine
