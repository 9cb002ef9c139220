// Pictures of small worlds, pixel by pixel: each expected picture is drawn by hand in
// characters, one a pixel.
#include "ColourMap.h"
#include "PixelChars.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Render;

namespace {

// One flitter to place. The members after Y may be left out from the right, so { 2, 1, 3 } is a
// flitter of age 3 on cell (2, 1), and a generation can be given only with age, health and
// strength before it.
struct TPlaced {
    std::int32_t X, Y;
    std::int32_t Age = 10; // grown unless said
    std::int32_t Health = 0;
    double Strength = 0.0;
    std::uint64_t Generation = 0;
};

// Builds a world with exactly the listed flitters and food. List order becomes slot order, which
// decides who lies on top when several share a cell.
Flitters::TWorld MakeWorld(std::int32_t width, std::int32_t height,
    const std::vector<TPlaced>& flitters, const std::vector<Flitters::TCell>& food)
{
    Flitters::TWorld w(flitters.size(), food.size());
    w.FieldWidth = width;
    w.FieldHeight = height;
    for (std::size_t i = 0; i < flitters.size(); ++i) {
        Flitters::TFlitter& f = w.Population[i];
        f.X = flitters[i].X;
        f.Y = flitters[i].Y;
        f.Age = flitters[i].Age;
        f.Health = flitters[i].Health;
        f.Strength = flitters[i].Strength;
    }
    // One record for each flitter, because the generation scale takes a world whose records do not
    // match its population as founders only.
    w.Individuals.resize(flitters.size());
    for (std::size_t i = 0; i < flitters.size(); ++i)
        w.Individuals[i] = { i + 1, 0, 0, flitters[i].Generation, 0, 0, 0 };
    for (std::size_t j = 0; j < food.size(); ++j) {
        w.Food[j].X = food[j].X;
        w.Food[j].Y = food[j].Y;
    }
    return w;
}

// A world, a view of it and the picture expected. The view is written as { OriginX, OriginY, Scale
// }: the garden point at the picture's top left corner, then pixels per cell. The rows of expected
// must be equally long, as the first one sets the frame's width.
struct TViewCase {
    const char* name;
    std::int32_t fieldWidth, fieldHeight;
    std::vector<TPlaced> flitters;
    std::vector<Flitters::TCell> food;
    TColouring colouring;
    TView view;
    std::vector<std::string> expected; // its size is the picture's
};

// The second member picks the scale: false for the fixed one (for generations, 0 to the highest),
// true for one fitted to the world's lowest and highest. Left empty, the colouring is by kind.
constexpr TColouring ByKind {};
constexpr TColouring ByHealth { TColourBy::Health, false };
constexpr TColouring ByStrength { TColourBy::Strength, false };
constexpr TColouring ByStrengthAdapted { TColourBy::Strength, true };
constexpr TColouring ByGeneration { TColourBy::Generation, false };
constexpr TColouring ByGenerationAdapted { TColourBy::Generation, true };

TEST(Renderer, DrawsTheViewPixelByPixel)
{
    // R is a young flitter, Y a grown one, G food, B a rim, a dot ground and # outside the garden.
    // L, M and H are the low end, middle and high end of the colour map, g the grey of food when
    // flitters are coloured by value. At half a pixel a cell one pixel covers 2 x 2 cells and
    // shows the mean of its flitters' values: healths -25 and 150 give 62.5, the middle of the
    // scale, so M.
    const TViewCase cases[] = {
        { "one pixel per cell: flitters young and grown, food", 4, 3, { { 0, 0 }, { 2, 1, 3 } },
            { { 1, 1 }, { 3, 2 } }, ByKind, { 0, 0, 1 }, { "Y...", ".GR.", "...G" } },
        { "a flitter lies over food in its cell", 3, 1, { { 1, 0 } }, { { 1, 0 } }, ByKind,
            { 0, 0, 1 }, { ".Y." } },
        { "the later slot lies over the earlier in one cell", 2, 1, { { 0, 0 }, { 0, 0, 0 } }, {},
            ByKind, { 0, 0, 1 }, { "R." } },
        { "beyond the garden's edges", 2, 1, { { 1, 0 } }, {}, ByKind, { -1, -1, 1 },
            { "####", "#.Y#", "####" } },
        { "two pixels a cell: whole blocks", 2, 1, { { 0, 0 } }, { { 1, 0 } }, ByKind, { 0, 0, 2 },
            { "YYGG", "YYGG" } },
        { "four pixels a cell: a rimmed disc and a rimmed square", 2, 1, { { 0, 0, 5 } },
            { { 1, 0 } }, ByKind, { 0, 0, 4 }, { ".YY.BBBB", "YRRYBGGB", "YRRYBGGB", ".YY.BBBB" } },
        { "eight pixels a cell: food inset by one", 1, 1, {}, { { 0, 0 } }, ByKind, { 0, 0, 8 },
            { "........", ".BBBBBB.", ".BGGGGB.", ".BGGGGB.", ".BGGGGB.", ".BGGGGB.", ".BBBBBB.",
                "........" } },
        { "half a cell off: the picture starts inside a cell", 3, 1, { { 1, 0 } }, {}, ByKind,
            { 0.5, 0, 2 }, { ".YY.", ".YY." } },
        { "by health on the fixed scale, held at its ends; food grey", 5, 1,
            { { 0, 0, 10, -25 }, { 1, 0, 10, 150 }, { 2, 0, 10, -1000 }, { 3, 0, 10, 1000 } },
            { { 4, 0 } }, ByHealth, { 0, 0, 1 }, { "LHLHg" } },
        { "by strength, fixed 0 to 1", 3, 1,
            { { 0, 0, 0, 0, 0.0 }, { 1, 0, 0, 0, 0.5 }, { 2, 0, 0, 0, 1.0 } }, {}, ByStrength,
            { 0, 0, 1 }, { "LMH" } },
        { "by strength adapted to the world's 2 to 4", 3, 1,
            { { 0, 0, 0, 0, 2.0 }, { 1, 0, 0, 0, 4.0 }, { 2, 0, 0, 0, 3.0 } }, {},
            ByStrengthAdapted, { 0, 0, 1 }, { "LHM" } },
        { "by generation, 0 to the highest among the flitters", 3, 1,
            { { 0, 0, 0, 0, 0, 4 }, { 1, 0, 0, 0, 0, 2 }, { 2, 0, 0, 0, 0, 0 } }, {}, ByGeneration,
            { 0, 0, 1 }, { "HML" } },
        { "by generation, founders only: 0 to 1", 2, 1, { { 0, 0 }, { 1, 0 } }, {}, ByGeneration,
            { 0, 0, 1 }, { "LL" } },
        { "by generation adapted to the world's 6 to 10", 3, 1,
            { { 0, 0, 0, 0, 0, 8 }, { 1, 0, 0, 0, 0, 6 }, { 2, 0, 0, 0, 0, 10 } }, {},
            ByGenerationAdapted, { 0, 0, 1 }, { "MLH" } },
        { "half a pixel a cell: the mean of generations 0 and 4", 4, 2,
            { { 0, 0, 0, 0, 0, 0 }, { 1, 1, 0, 0, 0, 4 }, { 2, 0, 0, 0, 0, 4 } }, {}, ByGeneration,
            { 0, 0, 0.5 }, { "MH" } },
        { "half a pixel a cell: the mean of two healths", 4, 2,
            { { 0, 0, 10, -25 }, { 1, 1, 10, 150 } }, { { 3, 1 } }, ByHealth, { 0, 0, 0.5 },
            { "Mg" } },
        { "half a pixel a cell: a flitter hides food; ground", 4, 2, { { 0, 0 } }, { { 1, 1 } },
            ByKind, { 0, 0, 0.5 }, { "Y." } },
        { "half a pixel a cell: young and grown mix to orange", 4, 2, { { 0, 0, 1 }, { 1, 0, 9 } },
            {}, ByKind, { 0, 0, 0.5 }, { "o." } },
        { "half a pixel a cell, beyond the edges", 2, 2, { { 0, 0 } }, {}, ByKind, { -2, 0, 0.5 },
            { "#Y", "##" } },
    };
    // One renderer draws all the cases, at changing sizes, scales and colourings, so anything left
    // over from an earlier picture would show up as a wrong pixel.
    TRenderer renderer;
    for (const auto& c : cases) {
        const Flitters::TWorld world = MakeWorld(c.fieldWidth, c.fieldHeight, c.flitters, c.food);
        TFrame frame(int(c.expected.front().size()), int(c.expected.size()));
        renderer.Draw(world, c.view, c.colouring, frame.Ref());
        EXPECT_EQ(PixelRows(frame), c.expected) << c.name;
        // Drawn again from a snapshot of the world.
        TSnapshot snapshot;
        // The snapshot takes in the colouring and scale along with the world, so the second Draw
        // is given neither. Both ways must give the same picture.
        renderer.Take(world, c.colouring, ScaleFor(world, c.colouring), snapshot);
        TFrame again(frame.FrameWidth(), frame.FrameHeight());
        renderer.Draw(snapshot, c.view, again.Ref());
        EXPECT_EQ(PixelRows(again), c.expected) << c.name << ", from a snapshot";
    }
}

TEST(Renderer, DrawsIntoAStridedPictureAndLeavesTheRestAlone)
{
    const Flitters::TWorld world = MakeWorld(2, 1, { { 1, 0 } }, {});
    // Room for two rows of three pixels, filled with a marker colour. The picture is 2 x 1 with a
    // stride of 3, so index 2 is the padding of its row and indices 3 to 5 lie past its end; all
    // four must keep the marker.
    std::vector<TPixel> bits(std::size_t { 3 } * 2, Rgb(1, 2, 3));
    TRenderer renderer;
    renderer.Draw(world, { 0, 0, 1 }, ByKind, { bits.data(), 2, 1, 3 });
    EXPECT_EQ(bits,
        (std::vector<TPixel> { Palette::Ground, Palette::Flitter, Rgb(1, 2, 3), Rgb(1, 2, 3),
            Rgb(1, 2, 3), Rgb(1, 2, 3) }));
}

TEST(Renderer, AViewThatIsNoNumberShowsOutside)
{
    const Flitters::TWorld world = MakeWorld(2, 1, { { 1, 0 } }, {});
    TRenderer renderer;
    // A scale of 0, below 0 or infinite, or an origin that is NaN, gives no usable cell for a
    // pixel. The whole picture must then show outside, even though the garden holds a flitter.
    for (const TView view : { TView { 0, 0, 0 }, TView { 0, 0, -1 },
             TView { std::numeric_limits<double>::quiet_NaN(), 0, 1 },
             TView { 0, 0, std::numeric_limits<double>::infinity() } }) {
        TFrame frame(2, 1);
        renderer.Draw(world, view, ByKind, frame.Ref());
        EXPECT_EQ(PixelRows(frame), std::vector<std::string> { "##" }) << view.Scale;
    }
}

// Like TViewCase but without view or colouring: DrawWhole fits the garden to the frame, each axis
// by its own ratio, and colours by kind.
struct TWholeCase {
    const char* name;
    std::int32_t fieldWidth, fieldHeight;
    std::vector<TPlaced> flitters;
    std::vector<Flitters::TCell> food;
    std::vector<std::string> expected;
};

TEST(Renderer, DrawsTheWholeGardenStretched)
{
    // Stretching 2 cells over 5 pixels puts the pixel centres at 0.2, 0.6, 1.0, 1.4 and 1.8 cells,
    // hence RRGGG. Shrinking 3 cells to 2 pixels puts the cell centres at 0.33, 1.0 and 1.67
    // pixels; the middle one lies on the edge and goes to pixel 1, where its flitter hides the
    // food of cell 2. Flitters sharing a pixel are not mixed as in Draw: the highest slot wins.
    const TWholeCase cases[] = {
        { "halved: flitter over food, the highest slot among a pixel's cells", 6, 4,
            { { 1, 1 }, { 4, 1 }, { 5, 0, 2 } }, { { 0, 0 }, { 3, 3 } }, { "Y.R", ".G." } },
        { "stretched up: a cell's pixels are those whose centres lie in it", 2, 1, { { 0, 0, 0 } },
            { { 1, 0 } }, { "RRGGG", "RRGGG" } },
        { "down across and up down", 4, 1, { { 3, 0 } }, {}, { ".Y", ".Y", ".Y" } },
        { "3 cells into 2 pixels: a centre on an edge goes to the later pixel", 3, 1, { { 1, 0 } },
            { { 2, 0 } }, { ".Y" } },
        { "one to one", 3, 2, { { 0, 1 } }, { { 2, 0 } }, { "..G", "Y.." } },
    };
    TRenderer renderer;
    for (const auto& c : cases) {
        const Flitters::TWorld world = MakeWorld(c.fieldWidth, c.fieldHeight, c.flitters, c.food);
        TFrame frame(int(c.expected.front().size()), int(c.expected.size()));
        renderer.DrawWhole(world, frame.Ref());
        EXPECT_EQ(PixelRows(frame), c.expected) << c.name;
    }
}

TEST(Renderer, TheWholeDefaultGardenLandsOneToOne)
{
    // The main window's 305 x 193 garden: each slot on its own pixel.
    const Flitters::TWorld world
        = MakeWorld(305, 193, { { 304, 192 }, { 0, 0, 0 } }, { { 152, 96 } });
    TFrame frame(305, 193);
    TRenderer renderer;
    renderer.DrawWhole(world, frame.Ref());
    EXPECT_EQ(frame.At(304, 192), Palette::Flitter);
    EXPECT_EQ(frame.At(0, 0), Palette::YoungFlitter);
    EXPECT_EQ(frame.At(152, 96), Palette::Food);
    // Neighbours of two occupied cells must stay ground, which shows that a slot does not spread
    // beyond its own pixel.
    EXPECT_EQ(frame.At(303, 192), Palette::Ground);
    EXPECT_EQ(frame.At(152, 97), Palette::Ground);
}

TEST(View, FitsZoomsAndFindsCells)
{
    struct Case {
        const char* name;
        std::int32_t fw, fh;
        int w, h;
        TView expected;
    };
    // The scale is the smaller of the two ratios, and what is left over on the other axis is split
    // evenly. For 4 x 2 cells in 16 x 4 pixels the ratios are 4 and 2, so the scale is 2; the
    // picture is then 8 cells wide and starts at (4 - 8) / 2 = -2.
    const Case cases[] = {
        { "wide picture: the height decides", 4, 2, 16, 4, { -2, 0, 2 } },
        { "tall picture: the width decides", 4, 2, 8, 8, { 0, -1, 2 } },
        { "big garden, small picture", 10000, 10000, 1600, 1000, { -3000, 0, 0.1 } },
    };
    for (const auto& c : cases) {
        const TView v = FitView(c.fw, c.fh, c.w, c.h);
        EXPECT_DOUBLE_EQ(v.Scale, c.expected.Scale) << c.name;
        EXPECT_DOUBLE_EQ(v.OriginX, c.expected.OriginX) << c.name;
        EXPECT_DOUBLE_EQ(v.OriginY, c.expected.OriginY) << c.name;
    }

    // Zooming from 2 to 8 pixels a cell at picture point (6, 4), garden point (3, 2).
    const TView zoomed = ZoomedAt({ 0, 0, 2 }, 8, 6, 4);
    EXPECT_EQ(zoomed, (TView { 2.25, 1.5, 8 }));
    // At 4 pixels a cell the 8 x 4 picture shows 2 x 1 cells, so the origin lies 1 cell left of
    // and half a cell above the centre.
    const TView centred = CentredOn({ 0, 0, 4 }, 10.5, 3.5, 8, 4);
    EXPECT_EQ(centred, (TView { 9.5, 3, 4 }));

    // 7.9 / 4 is 1.975, still cell 1, while 4.0 / 4 is exactly 1 and belongs to the cell that
    // starts there.
    EXPECT_EQ(CellAt({ 0, 0, 4 }, 7.9, 4.0, 3, 3), (Flitters::TCell { 1, 1 }));
    // The garden point is -0.5, which must round down to -1; cutting off the fraction would give
    // cell 0, inside the garden.
    EXPECT_EQ(CellAt({ -1, 0, 1 }, 0.5, 0.5, 3, 3), std::nullopt);
    // Cells run from 0 to 2 here, so a point at exactly 3.0 is already outside.
    EXPECT_EQ(CellAt({ 0, 0, 1 }, 3.0, 0.5, 3, 3), std::nullopt);
}

} // namespace

namespace {

TEST(Renderer, FramesAreTheSameWhateverTheThreads)
{
    // Enough slots to be shared out, crowded so that many share a cell.
    Flitters::TWorld world(60000, 40000);
    world.FieldWidth = 300;
    world.FieldHeight = 200;
    // The standard fixes this generator's output for a given seed, and the plain remainders below
    // keep it so: the world is the same on each run and platform.
    std::mt19937 random(7);
    for (Flitters::TFlitter& f : world.Population) {
        f.X = std::int32_t(random() % 300);
        f.Y = std::int32_t(random() % 200);
        f.Age = std::int32_t(random() % 10);
        // Healths run from -30 to 169, past both ends of the fixed scale of -25 to 150, so held
        // values are drawn too.
        f.Health = std::int32_t(random() % 200) - 30;
    }
    for (Flitters::TFood& food : world.Food) {
        food.X = std::int32_t(random() % 300);
        food.Y = std::int32_t(random() % 200);
    }
    // Draws with a fresh renderer set to the given number of threads and returns the pixels row by
    // row, so that two runs share nothing but the world.
    const auto draw = [&](int threads, auto how) {
        TRenderer renderer;
        renderer.SetThreads(threads);
        TFrame frame(170, 130);
        how(renderer, frame);
        std::vector<TPixel> pixels;
        for (int y = 0; y < frame.FrameHeight(); ++y)
            for (int x = 0; x < frame.FrameWidth(); ++x)
                pixels.push_back(frame.At(x, y));
        return pixels;
    };
    // 170 / 300 is about 0.57 pixels a cell, so cells are mixed within pixels; the sums must not
    // depend on how the slots were shared out.
    const auto fitted = [&](TRenderer& r, TFrame& f) {
        r.Draw(world, FitView(300, 200, 170, 130), ByHealth, f.Ref());
    };
    // A fractional origin at 3 pixels a cell, so cells are cut by the picture's edges.
    const auto zoomed = [&](TRenderer& r, TFrame& f) {
        r.Draw(world, { 100.5, 50.25, 3 }, ByKind, f.Ref());
    };
    const auto whole = [&](TRenderer& r, TFrame& f) { r.DrawWhole(world, f.Ref()); };
    // Here Take runs on the given threads as well. The scale passed is the one ByHealth picks by
    // itself, so the picture can be compared with the fitted one.
    const auto fromSnapshot = [&](TRenderer& r, TFrame& f) {
        TSnapshot snapshot;
        r.Take(world, ByHealth, FixedScale(TColourBy::Health), snapshot);
        r.Draw(snapshot, FitView(300, 200, 170, 130), f.Ref());
    };
    // One thread is the reference throughout. This line changes both the thread count and the way
    // through the snapshot.
    EXPECT_EQ(draw(1, fitted), draw(4, fromSnapshot));
    EXPECT_EQ(draw(1, fitted), draw(3, fitted));
    EXPECT_EQ(draw(1, zoomed), draw(4, zoomed));
    EXPECT_EQ(draw(1, whole), draw(2, whole));
}

} // namespace

namespace {

TEST(Snapshot, FindsTheSlotsOnACellAndNearAPoint)
{
    // Slots 0 and 2 share a cell; 1 is far down, in another strip of rows.
    const Flitters::TWorld world = MakeWorld(
        200, 300, { { 5, 5 }, { 7, 250 }, { 5, 5 }, { 9, 5 } }, { { 5, 5 }, { 7, 250 }, { 5, 5 } });
    TRenderer renderer;
    TSnapshot shot;
    renderer.Take(world, ByKind, FixedScale(TColourBy::Kind), shot);
    // Slots sharing a cell are all listed, lowest first; an empty cell or one off the garden gives
    // an empty list.
    EXPECT_EQ(shot.FlittersOn({ 5, 5 }), (std::vector<std::size_t> { 0, 2 }));
    EXPECT_EQ(shot.FlittersOn({ 7, 250 }), (std::vector<std::size_t> { 1 }));
    EXPECT_EQ(shot.FlittersOn({ 6, 5 }), (std::vector<std::size_t> {}));
    EXPECT_EQ(shot.FoodOn({ 5, 5 }), (std::vector<std::size_t> { 0, 2 }));
    EXPECT_EQ(shot.FoodOn({ -1, -1 }), (std::vector<std::size_t> {}));

    struct Case {
        const char* name;
        double gx, gy, reach;
        std::optional<std::size_t> expected;
    };
    // Slots 2 and 3 have their cell centres at 5.5 and 9.5 across, so 7.5 is equally far from both
    // and the later slot wins. A reach of 0 still finds a flitter whose cell holds the point.
    const Case cases[] = {
        { "on a shared cell: the later slot", 5.9, 5.1, 0.0, 2 },
        { "next to it, within reach", 6.6, 5.5, 1.5, 2 },
        { "between two, the nearer", 8.2, 5.5, 3.0, 3 },
        { "halfway between: the later slot", 7.5, 5.5, 3.0, 3 },
        { "beyond reach", 7.5, 8.5, 2.0, std::nullopt },
        { "in another strip", 7.4, 249.0, 2.0, 1 },
        { "off the garden", -50.0, -50.0, 2.0, std::nullopt },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 5.0, 2.0, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shot.FlitterNear(c.gx, c.gy, c.reach), c.expected) << c.name;
    // A snapshot that was never taken must answer as an empty garden does.
    EXPECT_EQ(TSnapshot().FlitterNear(1, 1, 1), std::nullopt);
    EXPECT_TRUE(TSnapshot().FlittersOn({ 0, 0 }).empty());
}

} // namespace
