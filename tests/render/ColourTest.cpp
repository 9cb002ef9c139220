// The colour map, the scales that place values on it, and the legend's numbers.
#include "ColourMap.h"
#include "Legend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Render;

namespace {

// A colour in Oklab. L is lightness, near 0 for black and near 1 for white; A and B are both near
// 0 for greys. Equal distances in this space look roughly equally large, which is why the map is
// judged here and not on RGB values.
struct TLab {
    double L, A, B;
};

// sRGB to Oklab by the published forward matrices, the other way from the map's making.
TLab ToLab(TPixel p)
{
    // Undoes the sRGB curve, because the matrix below holds for linear light only. The curve has a
    // straight foot: byte 10 is 0.0392 and is divided by 12.92, byte 11 is 0.0431 and takes the
    // power branch.
    const auto linear = [](std::uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(RedOf(p)), g = linear(GreenOf(p)), b = linear(BlueOf(p));
    // The factors of each row add up to 1, so white gives l = m = s = 1. The last matrix then
    // turns that into L = 1 with A and B at 0, up to rounding.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return { 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
        0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s };
}

// Straight-line distance in Oklab, the measure of how large a step between two colours looks.
double Distance(const TLab& p, const TLab& q)
{
    return std::hypot(p.L - q.L, p.A - q.A, p.B - q.B);
}

TEST(ColourMap, LightnessRisesAndEqualStepsLookEqual)
{
    const auto& map = ColourMap();
    // Lightness rises over every few entries; next to each other, 8-bit rounding may hold
    // it back a little.
    for (std::size_t i = 1; i < map.size(); ++i) {
        EXPECT_GT(ToLab(map[i]).L, ToLab(map[i - 1]).L - 0.001) << i;
        // Entries 0 to 3 have no partner four places back; without this guard the unsigned i - 4
        // would wrap and index far outside the map.
        if (i >= 4) {
            EXPECT_GT(ToLab(map[i]).L, ToLab(map[i - 4]).L) << i;
        }
    }
    // Over sixteen entries the 8-bit rounding is small beside the step.
    constexpr std::size_t Stride = 17;
    // In a map of 256 entries a stride of 17 divides 255 exactly, so the pairs run 0-17, 17-34 and
    // on to 238-255: fifteen steps that take in both ends.
    double total = 0.0;
    int steps = 0;
    for (std::size_t i = Stride; i < map.size(); i += Stride, ++steps)
        total += Distance(ToLab(map[i - Stride]), ToLab(map[i]));
    const double mean = total / steps;
    // The mean has to be known before a step can be judged, hence the second pass. A tenth either
    // way is allowed: with a mean of 0.05, steps from 0.045 to 0.055 pass.
    for (std::size_t i = Stride; i < map.size(); i += Stride) {
        const double d = Distance(ToLab(map[i - Stride]), ToLab(map[i]));
        EXPECT_NEAR(d, mean, 0.1 * mean) << i;
    }
    // Dark violet to light yellow.
    const TPixel low = map.front(), high = map.back();
    // Violet means red and blue both above green; yellow means red and green both more than 80
    // levels above blue.
    EXPECT_LT(ToLab(low).L, 0.3);
    EXPECT_GT(BlueOf(low), GreenOf(low));
    EXPECT_GT(RedOf(low), GreenOf(low));
    EXPECT_GT(ToLab(high).L, 0.9);
    EXPECT_GT(RedOf(high), BlueOf(high) + 80);
    EXPECT_GT(GreenOf(high), BlueOf(high) + 80);
}

TEST(ColourMap, PlacesOnTheMapPickEntries)
{
    struct Case {
        double t;
        std::size_t index;
    };
    // The places fit a cut of 0 to 1 into 256 equal parts: 0.5 * 256 is 128 and 0.999 * 256 is
    // 255.7, so entry 255. 1.0 would come to 256, one past the end, and must be held at 255. NaN
    // has no defined conversion to an index, so it is pinned to entry 0.
    const Case cases[] = {
        { 0.0, 0 },
        { -1.0, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { 1.0 / 256.0, 1 },
        { 0.5, 128 },
        { 0.999, 255 },
        { 1.0, 255 },
        { 7.0, 255 },
        { std::numeric_limits<double>::infinity(), 255 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MapIndex(c.t), c.index) << c.t;
        EXPECT_EQ(MapColour(c.t), ColourMap()[c.index]) << c.t;
    }
}

TEST(Scale, PlacesValuesBetweenItsEnds)
{
    // Big - (-Big) overflows to infinity, so a position worked out from the plain width would be
    // wrong for the widest scale.
    constexpr double Big = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        TScale scale;
        double v;
        double expected;
    };
    // Health's middle is (-25 + 150) / 2 = 62.5. A scale whose ends coincide would divide 0 by 0,
    // so its value goes to the middle, 0.5.
    const Case cases[] = {
        { "health's low end", FixedScale(TColourBy::Health), -25, 0.0 },
        { "health's high end", FixedScale(TColourBy::Health), 150, 1.0 },
        { "health's middle", FixedScale(TColourBy::Health), 62.5, 0.5 },
        { "below is held at the low end", FixedScale(TColourBy::Health), -26, 0.0 },
        { "above is held at the high end", FixedScale(TColourBy::Health), 1e9, 1.0 },
        { "a trait", FixedScale(TColourBy::FoodPull), 0.25, 0.25 },
        { "age", FixedScale(TColourBy::Age), 30, 0.2 },
        { "not a number", FixedScale(TColourBy::Strength), std::numeric_limits<double>::quiet_NaN(),
            0.0 },
        { "a scale without width", { 3, 3 }, 3, 0.5 },
        { "the widest scale does not overflow", { -Big, Big }, 0.0, 0.5 },
        { "the widest scale, a quarter", { -Big, Big }, -Big / 2, 0.25 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.scale.Position(c.v), c.expected) << c.name;
}

TEST(Scale, AdaptsToTheWorldsLowestAndHighest)
{
    Flitters::TWorld w(3, 1);
    w.Population[0].Health = 40;
    w.Population[1].Health = -7;
    w.Population[2].Health = 12;
    w.Population[0].CentrePull = 0.75;
    w.Population[1].CentrePull = -0.5;
    // The ends come from different slots, and a negative lowest value is kept as it is, not raised
    // to 0.
    EXPECT_EQ(WorldScale(w, TColourBy::Health), (TScale { -7, 40 }));
    EXPECT_EQ(WorldScale(w, TColourBy::CentrePull), (TScale { -0.5, 0.75 }));
    EXPECT_EQ(ScaleFor(w, { TColourBy::Health, true }), (TScale { -7, 40 }));
    EXPECT_EQ(ScaleFor(w, { TColourBy::Health, false }), (TScale { -25, 150 }));
    // A world without flitters has no lowest or highest value, so the fixed scale stands in.
    EXPECT_EQ(WorldScale(Flitters::TWorld(0, 1), TColourBy::Age), FixedScale(TColourBy::Age));

    // Generations: 0 to the highest unless adapted; a world not numbered holds founders only.
    EXPECT_EQ(ScaleFor(w, { TColourBy::Generation, false }), (TScale { 0, 1 }));
    // The fourth value is the generation: 3, 7 and 5. Unadapted, the scale still starts at 0;
    // adapted, it starts at 3.
    w.Individuals = { { 1, 0, 0, 3 }, { 2, 0, 0, 7 }, { 3, 0, 0, 5 } };
    EXPECT_EQ(ScaleFor(w, { TColourBy::Generation, false }), (TScale { 0, 7 }));
    EXPECT_EQ(ScaleFor(w, { TColourBy::Generation, true }), (TScale { 3, 7 }));
    // Four flitters now face three records, so the world counts as not numbered and its flitters
    // as generation 0. Adapted, that gives a scale without width.
    w.Population.resize(4);
    EXPECT_EQ(ScaleFor(w, { TColourBy::Generation, true }), (TScale { 0, 0 }));
}

TEST(Legend, ShowsTheScalesEndsAndRoundNumbers)
{
    struct Case {
        const char* name;
        TColouring colouring;
        TScale scale;
        std::vector<std::string> texts;
        std::vector<double> positions;
    };
    // Positions are (tick - low) / (high - low): 0 on health's scale lies at 25 / 175 = 1/7. A
    // round number half a step from an end stays, like 6 in generations up to 7, while 0.2 is
    // dropped when the scale starts at 0.1234567, being 0.38 of a step away.
    const Case cases[] = {
        { "health", { TColourBy::Health }, FixedScale(TColourBy::Health),
            { "-25", "0", "50", "100", "150" }, { 0, 1.0 / 7, 3.0 / 7, 5.0 / 7, 1 } },
        { "a trait", { TColourBy::Strength }, FixedScale(TColourBy::Strength),
            { "0", "0.25", "0.5", "0.75", "1" }, { 0, 0.25, 0.5, 0.75, 1 } },
        { "age: no round number crowds an end", { TColourBy::Age }, { 0, 140 },
            { "0", "50", "100", "140" }, { 0, 5.0 / 14, 10.0 / 14, 1 } },
        { "adapted to odd ends", { TColourBy::FoodPull, true }, { 0.1234567, 0.9 },
            { "0.1235", "0.4", "0.6", "0.8", "0.9" },
            { 0, 0.2765433 / 0.7765433, 0.4765433 / 0.7765433, 0.6765433 / 0.7765433, 1 } },
        { "a round number as near an end as 0.085 of 0.25 is left out",
            { TColourBy::Strength, true }, { 0.2421, 1.085 }, { "0.2421", "0.5", "0.75", "1.085" },
            { 0, 0.2579 / 0.8429, 0.5079 / 0.8429, 1 } },
        { "every flitter alike", { TColourBy::Health, true }, { 3, 3 }, { "3" }, { 0.5 } },
        { "generations: whole numbers only", { TColourBy::Generation }, { 0, 10 },
            { "0", "5", "10" }, { 0, 0.5, 1 } },
        { "generations of founders", { TColourBy::Generation }, { 0, 1 }, { "0", "1" }, { 0, 1 } },
        { "generations up to 7", { TColourBy::Generation }, { 0, 7 }, { "0", "2", "4", "6", "7" },
            { 0, 2.0 / 7, 4.0 / 7, 6.0 / 7, 1 } },
        { "too wide for round numbers", { TColourBy::Strength, true },
            { -std::numeric_limits<double>::max(), std::numeric_limits<double>::max() },
            { "-1.798e+308", "1.798e+308" }, { 0, 1 } },
    };
    for (const auto& c : cases) {
        const TLegend legend = MakeLegend(c.colouring, c.scale);
        EXPECT_TRUE(legend.Bar) << c.name;
        EXPECT_EQ(legend.Title, ColourByName(c.colouring.By)) << c.name;
        std::vector<std::string> texts;
        for (const TLegendTick& t : legend.Ticks)
            texts.push_back(t.Text);
        EXPECT_EQ(texts, c.texts) << c.name;
        // Stops the test on a wrong tick count, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(legend.Ticks.size(), c.positions.size()) << c.name;
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_NEAR(legend.Ticks[i].Position, c.positions[i], 1e-12) << c.name << " " << i;
    }
}

// Kind is a set of classes, not a range of values, so the legend has named swatches in place of a
// bar with ticks. The comparison fixes their order as well.
TEST(Legend, KindShowsTheGardensColours)
{
    const TLegend legend = MakeLegend({}, FixedScale(TColourBy::Kind));
    EXPECT_FALSE(legend.Bar);
    EXPECT_TRUE(legend.Ticks.empty());
    EXPECT_EQ(legend.Swatches,
        (std::vector<TLegendSwatch> { { Palette::YoungFlitter, "Flitter aged 5 or less" },
            { Palette::Flitter, "Flitter" }, { Palette::Food, "Food" } }));
}

} // namespace
