// Pictures of small worlds worked out by hand, a character a pixel, and the names and sizes a
// picture is asked for by.
#include "ColourName.h"
#include "MediaError.h"
#include "Picture.h"
#include "PixelChars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Media;

namespace {

// A garden of 4 x 2 cells: a grown flitter at (0, 0), a young one at (3, 1), food at (1, 1).
Flitters::TWorld SmallWorld()
{
    // The two counts cover the entries filled below, two of Population and one of Food. A test
    // that needs another flitter or food has to raise them first, as the indices are used
    // unchecked here.
    Flitters::TWorld w(2, 1);
    w.FieldWidth = 4;
    w.FieldHeight = 2;
    w.Population[0].X = 0;
    w.Population[0].Y = 0;
    w.Population[0].Age = 10;
    w.Population[0].Health = -25; // the health scale's low end
    w.Population[1].X = 3;
    w.Population[1].Y = 1;
    w.Population[1].Age = 2;
    // Below the low end that the first flitter sits on. In the health case both are still expected
    // as L, so a value off the scale takes the colour of its end.
    w.Population[1].Health = -30;
    w.Food[0].X = 1;
    w.Food[0].Y = 1;
    return w;
}

} // namespace

// In the expected rows # is a pixel outside the garden, a dot is empty ground and a letter is a
// colour. The cells keep their shape: 8 x 2 pixels for 4 x 2 cells gives one pixel a cell, and the
// four spare columns are split two and two, so the flitter in column 3 lands in column 5. A region
// moves the origin: with its corner at (2, 0) and two pixels a cell, the flitter at (3, 1) starts
// at pixel (2, 2).
TEST(Picture, DrawsTheGardenFittedOrARegion)
{
    const Render::TColouring kind {};
    const Render::TColouring health { Render::TColourBy::Health, false };
    const struct {
        const char* name;
        TPicture picture;
        std::vector<std::string> expected;
    } cases[] = {
        { "one pixel a cell", { 4, 2, kind, {} }, { "Y...", ".G.R" } },
        { "wider than the garden: centred, the sides outside", { 8, 2, kind, {} },
            { "##Y...##", "##.G.R##" } },
        { "two pixels a cell", { 8, 4, kind, {} },
            { "YY......", "YY......", "..GG..RR", "..GG..RR" } },
        { "by health: flitters on the map, food grey", { 4, 2, health, {} },
            { "L...", ".g.L" } },
        { "a region of the right half, two pixels a cell", { 4, 4, kind, TRegion { 2, 0, 2, 2 } },
            { "....", "....", "..RR", "..RR" } },
        { "a region reaching beyond the garden", { 3, 1, kind, TRegion { 2, 1, 3, 1 } },
            { ".R#" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Render::TFrame frame = DrawPicture(SmallWorld(), c.picture);
        EXPECT_EQ(PixelRows(frame), c.expected);
    }
}

// The larger picture comes first so that its size and pixels are what the second call finds in the
// renderer and the frame. Were either left over, the rows compared at the end would be too many,
// too long or wrongly coloured.
TEST(Picture, OneRendererDrawsFrameAfterFrameOfAnySize)
{
    Render::TRenderer renderer;
    Render::TFrame frame;
    const Flitters::TWorld world = SmallWorld();
    DrawPicture(renderer, world, { 8, 4, {}, {} }, frame);
    DrawPicture(renderer, world, { 4, 2, {}, {} }, frame);
    EXPECT_EQ(PixelRows(frame), (std::vector<std::string> { "Y...", ".G.R" }));
}

TEST(Picture, RgbBytesAreRowsOfRedGreenBlue)
{
    // Two cells on two pixels: the yellow flitter at (0, 0), then empty ground. That makes six
    // bytes, three a pixel, with no alpha byte.
    const Render::TFrame frame = DrawPicture(SmallWorld(), { 2, 1, {}, TRegion { 0, 0, 2, 1 } });
    EXPECT_EQ(RgbBytes(frame), (std::vector<std::uint8_t> { 255, 255, 0, 0, 0, 0 }));
}

// A side left as nullopt is worked out from the other and the garden's shape: height 100 of 305 x
// 193 gives 100 * 305 / 193 = 158.03, so 158. With both given the shape is ignored. Height 8000 of
// a 100 x 50 garden would need width 16000, so both sides shrink by 10000 / 16000 to 10000 x 5000.
TEST(Picture, SizeFromWhatIsGiven)
{
    Flitters::TWorld world = SmallWorld();
    const struct {
        const char* name;
        std::int32_t fieldWidth, fieldHeight;
        std::optional<int> width, height;
        std::optional<TRegion> region;
        TSize expected;
    } cases[] = {
        { "neither: a pixel a cell", 305, 193, {}, {}, {}, { 305, 193 } },
        { "width: the height follows", 305, 193, 610, {}, {}, { 610, 386 } },
        { "height: the width follows, rounded", 305, 193, {}, 100, {}, { 158, 100 } },
        { "both as given", 305, 193, 7, 9, {}, { 7, 9 } },
        { "a region's cells, rounded up", 305, 193, {}, {}, TRegion { 1, 1, 10.5, 4 }, { 11, 4 } },
        { "a thin garden keeps at least a pixel", 10000, 1, 100, {}, {}, { 100, 1 } },
        { "beyond the largest side: shrunk, shape kept", 100, 50, {}, 8000, {}, { 10000, 5000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.FieldWidth = c.fieldWidth;
        world.FieldHeight = c.fieldHeight;
        EXPECT_EQ(PictureSize(world, c.width, c.height, c.region), c.expected);
    }
}

// A frame comes back only for sides from 1 to 10000 and a region with a finite place and some
// area. NaN needs its own case because every ordered comparison with it is false, so a plain range
// check can let it through.
TEST(Picture, RefusesSidesAndRegionsThatCannotBeDrawn)
{
    const Flitters::TWorld world = SmallWorld();
    const struct {
        const char* name;
        TPicture picture;
        const char* says;
    } cases[] = {
        { "no width", { 0, 10, {}, {} }, "width must be 1 to 10000 pixels, not 0" },
        { "too high", { 10, 10001, {}, {} }, "height must be 1 to 10000 pixels, not 10001" },
        { "an empty region", { 10, 10, {}, TRegion { 0, 0, 0, 1 } }, "region" },
        { "a region without a place", { 10, 10, {}, TRegion { std::nan(""), 0, 1, 1 } },
            "finite place" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DrawPicture(world, c.picture);
            ADD_FAILURE() << "drawn";
        } catch (const TMediaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A negative width is refused already when the size is worked out, before there is a picture
    // to draw.
    EXPECT_THROW(PictureSize(world, -1, {}), TMediaError);
}

// Hyphen, space and underscore count as the same separator, but one has to be there: foodpull is
// unknown. Unknown and empty names give nullopt instead of an exception.
TEST(ColourName, NamesInAnyCaseAndSeparator)
{
    const struct {
        const char* name;
        std::optional<Render::TColourBy> expected;
    } cases[] = {
        { "kind", Render::TColourBy::Kind },
        { "Health", Render::TColourBy::Health },
        { "AGE", Render::TColourBy::Age },
        { "food-pull", Render::TColourBy::FoodPull },
        { "Food pull", Render::TColourBy::FoodPull },
        { "centre_pull", Render::TColourBy::CentrePull },
        { "generation", Render::TColourBy::Generation },
        { "strength", Render::TColourBy::Strength },
        { "foodpull", std::nullopt },
        { "center-pull", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourByFromName(c.name), c.expected) << c.name;
    // The whole text is compared, so a new colouring, or another order, needs a change here too.
    EXPECT_EQ(ColourByNames(), "kind, health, age, strength, food-pull, centre-pull, generation");
}
