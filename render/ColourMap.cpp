#include "ColourMap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Render {

namespace {

    constexpr double Pi = 3.14159265358979323846;

    struct TLab {
        double L, A, B;
    };

    // The path: lightness rising from 0.27 to 0.93 while the hue turns from violet (300
    // degrees) down through blue and green to yellow (105 degrees). The chroma stays at
    // 0.095, where every hue on the way fits the sRGB gamut, and grows toward the ends, where
    // violet and yellow can hold more.
    TLab PathPoint(double s)
    {
        const double lightness = 0.27 + 0.66 * s;
        const double hue = (300.0 - 195.0 * s) * Pi / 180.0;
        const double dark = std::max(0.0, (0.3 - s) / 0.3);
        const double light = std::max(0.0, (s - 0.6) / 0.4);
        const double chroma = 0.095 + 0.045 * dark * dark + 0.09 * light * light;
        return { lightness, chroma * std::cos(hue), chroma * std::sin(hue) };
    }

    double Distance(const TLab& p, const TLab& q)
    {
        return std::sqrt(
            (p.L - q.L) * (p.L - q.L) + (p.A - q.A) * (p.A - q.A) + (p.B - q.B) * (p.B - q.B));
    }

    // sRGB's transfer function on a linear channel, held to [0, 1], as an 8-bit value.
    std::uint8_t Encode(double linear)
    {
        linear = std::clamp(linear, 0.0, 1.0);
        const double v
            = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
        return std::uint8_t(std::lround(v * 255.0));
    }

    // Oklab to sRGB (Bjoern Ottosson's matrices).
    TPixel ToPixel(const TLab& c)
    {
        const double l1 = c.L + 0.3963377774 * c.A + 0.2158037573 * c.B;
        const double m1 = c.L - 0.1055613458 * c.A - 0.0638541728 * c.B;
        const double s1 = c.L - 0.0894841775 * c.A - 1.2914855480 * c.B;
        const double l = l1 * l1 * l1, m = m1 * m1 * m1, s = s1 * s1 * s1;
        return Rgb(Encode(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            Encode(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            Encode(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s));
    }

    std::array<TPixel, ColourMapSize> MakeMap()
    {
        // The path finely sampled, with its length so far at each sample, so that the
        // entries can be placed at equal distances along it.
        constexpr int Samples = 4096;
        std::vector<TLab> points(Samples + 1);
        std::vector<double> length(Samples + 1, 0.0);
        for (int i = 0; i <= Samples; ++i) {
            points[i] = PathPoint(double(i) / Samples);
            if (i > 0)
                length[i] = length[i - 1] + Distance(points[i - 1], points[i]);
        }
        std::array<TPixel, ColourMapSize> map {};
        std::size_t at = 0;
        for (std::size_t k = 0; k < ColourMapSize; ++k) {
            const double want = length[Samples] * double(k) / double(ColourMapSize - 1);
            while (at + 1 < std::size_t(Samples) && length[at + 1] < want)
                ++at;
            const double span = length[at + 1] - length[at];
            const double f = span > 0 ? std::clamp((want - length[at]) / span, 0.0, 1.0) : 0.0;
            const TLab& p = points[at];
            const TLab& q = points[at + 1];
            map[k]
                = ToPixel({ p.L + (q.L - p.L) * f, p.A + (q.A - p.A) * f, p.B + (q.B - p.B) * f });
        }
        return map;
    }

} // namespace

const std::array<TPixel, ColourMapSize>& ColourMap()
{
    static const std::array<TPixel, ColourMapSize> map = MakeMap();
    return map;
}

std::size_t MapIndex(double t)
{
    if (!(t > 0.0))
        return 0;
    if (t >= 1.0)
        return ColourMapSize - 1;
    return std::min(ColourMapSize - 1, std::size_t(t * double(ColourMapSize)));
}

TPixel MapColour(double t)
{
    return ColourMap()[MapIndex(t)];
}

} // namespace Render
