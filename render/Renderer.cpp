#include "Renderer.h"

#include "ColourMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

namespace Render {

namespace {

    // Whole numbers below and above v, held well inside 64 bits (NaN gives the low end of
    // Floor). Plain conversions: without SSE 4.1 std::floor and std::ceil are calls, and these
    // run for every slot of a frame.
    constexpr double Far = 4.0e15;
    std::int64_t Floor(double v)
    {
        if (!(v > -Far))
            return std::int64_t(-Far);
        if (v > Far)
            return std::int64_t(Far);
        const auto i = std::int64_t(v);
        return double(i) > v ? i - 1 : i;
    }
    std::int64_t Ceil(double v)
    {
        return -Floor(-v);
    }

    // The first pixel whose centre lies at or beyond the garden line `edge` along an axis of
    // the view: pixel p's centre is at origin + (p + 0.5) / scale.
    std::int64_t PixelEdge(double origin, double scale, double edge)
    {
        return Ceil((edge - origin) * scale - 0.5);
    }

    int Clip(std::int64_t v, int size)
    {
        return int(std::clamp<std::int64_t>(v, 0, size));
    }

    // Whether pixel (i, j) of a w x h block belongs to the disc inscribed in it: its centre
    // lies in the ellipse, in integers ((2i + 1 - w) / w)^2 + ((2j + 1 - h) / h)^2 <= 1.
    bool InsideDisc(std::int64_t w, std::int64_t h, std::int64_t i, std::int64_t j)
    {
        if (i < 0 || j < 0 || i >= w || j >= h)
            return false;
        const std::int64_t dx = 2 * i + 1 - w;
        const std::int64_t dy = 2 * j + 1 - h;
        return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
    }

    // Fills [left, right) x [top, bottom), clipped to the picture.
    void Fill(const TPixelsRef& picture, std::int64_t left, std::int64_t top, std::int64_t right,
        std::int64_t bottom, TPixel colour)
    {
        const int l = Clip(left, picture.Width), r = Clip(right, picture.Width);
        const int t = Clip(top, picture.Height), b = Clip(bottom, picture.Height);
        if (l >= r)
            return;
        for (int y = t; y < b; ++y)
            std::fill(picture.Row(y) + l, picture.Row(y) + r, colour);
    }

    // A cell's pixels along one axis of the view: [From, To).
    struct TSpan {
        std::int64_t From = 0;
        std::int64_t To = 0;
    };

    TSpan CellSpan(double origin, double scale, std::int32_t cell)
    {
        return { PixelEdge(origin, scale, cell), PixelEdge(origin, scale, double(cell) + 1.0) };
    }

    // The pixels whose centres lie in the garden.
    struct TGardenPixels {
        TSpan X, Y;
    };

    TGardenPixels GardenPixels(std::int32_t fieldWidth, std::int32_t fieldHeight, const TView& view)
    {
        return { { PixelEdge(view.OriginX, view.Scale, 0.0),
                     PixelEdge(view.OriginX, view.Scale, fieldWidth) },
            { PixelEdge(view.OriginY, view.Scale, 0.0),
                PixelEdge(view.OriginY, view.Scale, fieldHeight) } };
    }

    void FillBackground(std::int32_t fieldWidth, std::int32_t fieldHeight, const TView& view,
        const TPixelsRef& picture)
    {
        const TGardenPixels garden = GardenPixels(fieldWidth, fieldHeight, view);
        Fill(picture, 0, 0, picture.Width, picture.Height, Palette::Outside);
        Fill(picture, garden.X.From, garden.Y.From, garden.X.To, garden.Y.To, Palette::Ground);
    }

    // ceil(2^32 / c) for the tallies' counts c: floor(n / c) is (n * it) >> 32 for every n
    // below 2^20, as n * c < 2^32.
    const std::array<std::uint64_t, 2048>& Reciprocals()
    {
        static const std::array<std::uint64_t, 2048> table = [] {
            std::array<std::uint64_t, 2048> t {};
            for (std::uint64_t c = 1; c < t.size(); ++c)
                t[c] = ((std::uint64_t { 1 } << 32) + c - 1) / c;
            return t;
        }();
        return table;
    }

    // By kind, the colour map entry that marks a young flitter (the share of young ones, 1,
    // placed on the map).
    constexpr std::uint32_t YoungEntry = ColourMapSize - 1;

    TPixel KindColour(const Flitters::TFlitter& f)
    {
        return f.Age <= Palette::YoungAge ? Palette::YoungFlitter : Palette::Flitter;
    }

    // Calls draw with the function that gives the place on the map of the flitter in a slot,
    // made for the colouring so that the loops over the slots need not ask what to read.
    template <typename Draw>
    void WithPosition(
        const Flitters::TWorld& world, const TColouring& colouring, const TScale& scale, Draw draw)
    {
        const std::vector<Flitters::TFlitter>& population = world.Population;
        switch (colouring.By) {
        case TColourBy::Kind:
            // The share of young flitters, for the means below one pixel per cell.
            return draw([&population](std::size_t i) {
                return population[i].Age <= Palette::YoungAge ? 1.0 : 0.0;
            });
        case TColourBy::Health:
            return draw([&population, scale](
                            std::size_t i) { return scale.Position(population[i].Health); });
        case TColourBy::Age:
            return draw(
                [&population, scale](std::size_t i) { return scale.Position(population[i].Age); });
        case TColourBy::Strength:
            return draw([&population, scale](
                            std::size_t i) { return scale.Position(population[i].Strength); });
        case TColourBy::FoodPull:
            return draw([&population, scale](
                            std::size_t i) { return scale.Position(population[i].FoodPull); });
        case TColourBy::CentrePull:
            return draw([&population, scale](
                            std::size_t i) { return scale.Position(population[i].CentrePull); });
        case TColourBy::Generation:
            return draw(
                [&world, scale](std::size_t i) { return scale.Position(GenerationIn(world, i)); });
        }
    }

    // One axis of the whole garden stretched over a picture's side: cells to pixels.
    struct TStretch {
        std::int64_t Pixels = 0;
        std::int64_t Cells = 0;

        static std::int64_t CeilDiv(std::int64_t n, std::int64_t d)
        {
            return n >= 0 ? (n + d - 1) / d : -((-n) / d);
        }
        TSpan Span(std::int32_t cell) const
        {
            if (cell < 0 || cell >= Cells)
                return {};
            const std::int64_t c = cell;
            if (Pixels <= Cells) {
                // The pixel holding the cell's centre: (c + 0.5) * Pixels / Cells, rounded
                // down. A floating estimate, put right in integers, spares a division a slot.
                const std::int64_t num = (2 * c + 1) * Pixels, den = 2 * Cells;
                std::int64_t p = std::int64_t(double(num) * (1.0 / double(den)));
                while (p > 0 && p * den > num)
                    --p;
                while ((p + 1) * den <= num)
                    ++p;
                return { p, p + 1 };
            }
            // The pixels whose centres (p + 0.5) * Cells / Pixels lie in [c, c + 1).
            return { CeilDiv(2 * c * Pixels - Cells, 2 * Cells),
                CeilDiv(2 * (c + 1) * Pixels - Cells, 2 * Cells) };
        }
    };

    // Runs work(part) for every part 0 to parts - 1, all but the last on threads of their own
    // and the last on the caller's, and returns when all are done.
    template <typename Work> void InParts(int parts, Work work)
    {
        if (parts <= 1) {
            work(0);
            return;
        }
        std::vector<std::thread> threads;
        threads.reserve(std::size_t(parts) - 1);
        for (int p = 0; p + 1 < parts; ++p) {
            try {
                threads.emplace_back(work, p);
            } catch (const std::system_error&) {
                // No thread to be had (the system's limit): this part on the caller's.
                work(p);
            }
        }
        work(parts - 1);
        for (std::thread& t : threads)
            t.join();
    }

    // Part p of n items shared out among parts: [First, Last).
    struct TRange {
        std::size_t First = 0;
        std::size_t Last = 0;
    };
    TRange PartOf(std::size_t n, int parts, int p)
    {
        return { n * std::size_t(p) / std::size_t(parts),
            n * (std::size_t(p) + 1) / std::size_t(parts) };
    }

} // namespace

TRenderer::TRenderer()
{
    SetThreads(int(std::min(4u, std::max(1u, std::thread::hardware_concurrency()))));
}

void TRenderer::SetThreads(int threads)
{
    FThreads = std::clamp(threads, 1, 64);
}

int TRenderer::PartsFor(std::size_t slots)
{
    const int parts = slots < SharedSlots ? 1 : FThreads;
    if (Parts.size() < std::size_t(parts))
        Parts.resize(std::size_t(parts));
    return parts;
}

void TRenderer::Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
    const TPixelsRef& picture)
{
    Draw(world, view, colouring, ScaleFor(world, colouring), picture);
}

void TRenderer::Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
    const TScale& scale, const TPixelsRef& picture)
{
    Take(world, colouring, scale, Own);
    Draw(Own, view, picture);
}

void TRenderer::Take(const Flitters::TWorld& world, const TColouring& colouring,
    const TScale& scale, TSnapshot& snapshot)
{
    snapshot.Width = world.FieldWidth;
    snapshot.Height = world.FieldHeight;
    snapshot.ByKind = !ByValue(colouring.By);
    // Strips of 2^shift rows, at most 4096 of them.
    int shift = 6;
    while ((std::int64_t { std::max(world.FieldHeight, 1) } >> shift) >= 4096)
        ++shift;
    snapshot.StripShift = shift;
    const std::size_t strips = std::size_t(std::max(world.FieldHeight - 1, 0) >> shift) + 1;
    snapshot.Strips = strips;
    // Slots off the garden's rows go with its first or last strip.
    const auto strip = [&](std::int32_t y) {
        return std::min(std::size_t(std::max(y, 0) >> shift), strips - 1);
    };
    // A counting sort by strip, slot order kept within each, the slots shared among the
    // threads: each counts its share's slots a strip, then puts them in place, after those of
    // the earlier shares in the same strip.
    const std::size_t foodCount = world.Food.size(), flitterCount = world.Population.size();
    const int parts = PartsFor(foodCount + flitterCount);
    for (int p = 0; p < parts; ++p) {
        Parts[std::size_t(p)].FoodCursor.assign(strips, 0);
        Parts[std::size_t(p)].FlitterCursor.assign(strips, 0);
    }
    InParts(parts, [&](int p) {
        TPart& part = Parts[std::size_t(p)];
        const TRange food = PartOf(foodCount, parts, p);
        for (std::size_t j = food.First; j < food.Last; ++j)
            ++part.FoodCursor[strip(world.Food[j].Y)];
        const TRange flitters = PartOf(flitterCount, parts, p);
        for (std::size_t i = flitters.First; i < flitters.Last; ++i)
            ++part.FlitterCursor[strip(world.Population[i].Y)];
    });
    snapshot.FoodStarts.assign(strips + 1, 0);
    snapshot.FlitterStarts.assign(strips + 1, 0);
    std::uint32_t foodAt = 0, flittersAt = 0;
    for (std::size_t k = 0; k < strips; ++k) {
        snapshot.FoodStarts[k] = foodAt;
        snapshot.FlitterStarts[k] = flittersAt;
        for (int p = 0; p < parts; ++p) {
            TPart& part = Parts[std::size_t(p)];
            const std::uint32_t food = part.FoodCursor[k], flitters = part.FlitterCursor[k];
            part.FoodCursor[k] = foodAt; // from now on the share's next place in the strip
            part.FlitterCursor[k] = flittersAt;
            foodAt += food;
            flittersAt += flitters;
        }
    }
    snapshot.FoodStarts[strips] = foodAt;
    snapshot.FlitterStarts[strips] = flittersAt;
    snapshot.FoodCells.resize(foodCount);
    snapshot.FoodSlots.resize(foodCount);
    snapshot.FlitterCells.resize(flitterCount);
    snapshot.Slots.resize(flitterCount);
    snapshot.Entries.resize(flitterCount);
    WithPosition(world, colouring, scale, [&](auto position) {
        InParts(parts, [&](int p) {
            TPart& part = Parts[std::size_t(p)];
            const TRange food = PartOf(foodCount, parts, p);
            for (std::size_t j = food.First; j < food.Last; ++j) {
                const std::uint32_t at = part.FoodCursor[strip(world.Food[j].Y)]++;
                snapshot.FoodCells[at] = { world.Food[j].X, world.Food[j].Y };
                snapshot.FoodSlots[at] = std::uint32_t(j);
            }
            const TRange flitters = PartOf(flitterCount, parts, p);
            for (std::size_t i = flitters.First; i < flitters.Last; ++i) {
                const Flitters::TFlitter& f = world.Population[i];
                const std::uint32_t at = part.FlitterCursor[strip(f.Y)]++;
                snapshot.FlitterCells[at] = { f.X, f.Y };
                snapshot.Slots[at] = std::uint32_t(i);
                snapshot.Entries[at] = std::uint8_t(MapIndex(position(i)));
            }
        });
    });
}

std::pair<std::size_t, std::size_t> TSnapshot::StripsOf(std::int64_t top, std::int64_t bottom) const
{
    const auto strip = [&](std::int64_t y) {
        return std::size_t(std::min<std::int64_t>(
            std::max<std::int64_t>(y, 0) >> StripShift, std::int64_t(Strips) - 1));
    };
    if (bottom < top || Strips == 0)
        return { 0, 0 };
    return { strip(top), strip(bottom) + 1 };
}

std::vector<std::size_t> TSnapshot::FlittersOn(const Flitters::TCell& cell) const
{
    std::vector<std::size_t> slots;
    if (Strips == 0)
        return slots;
    const auto [first, last] = StripsOf(cell.Y, cell.Y);
    for (std::size_t i = FlitterStarts[first]; i < FlitterStarts[last]; ++i)
        if (FlitterCells[i] == cell)
            slots.push_back(Slots[i]);
    std::sort(slots.begin(), slots.end());
    return slots;
}

std::vector<std::size_t> TSnapshot::FoodOn(const Flitters::TCell& cell) const
{
    std::vector<std::size_t> slots;
    if (Strips == 0)
        return slots;
    const auto [first, last] = StripsOf(cell.Y, cell.Y);
    for (std::size_t j = FoodStarts[first]; j < FoodStarts[last]; ++j)
        if (FoodCells[j] == cell)
            slots.push_back(FoodSlots[j]);
    std::sort(slots.begin(), slots.end());
    return slots;
}

std::optional<std::size_t> TSnapshot::FlitterNear(double gx, double gy, double reach) const
{
    if (!std::isfinite(gx) || !std::isfinite(gy) || !(reach >= 0.0) || Strips == 0)
        return std::nullopt;
    constexpr double Low = std::numeric_limits<std::int32_t>::min();
    constexpr double High = std::numeric_limits<std::int32_t>::max();
    const double cx = std::floor(gx), cy = std::floor(gy);
    if (cx >= Low && cx <= High && cy >= Low && cy <= High) {
        const std::vector<std::size_t> on = FlittersOn({ std::int32_t(cx), std::int32_t(cy) });
        if (!on.empty())
            return on.back();
    }
    const auto [first, last] = StripsOf(Floor(gy - reach) - 1, Floor(gy + reach) + 1);
    std::optional<std::size_t> best;
    double bestDistance = reach * reach;
    for (std::size_t i = FlitterStarts[first]; i < FlitterStarts[last]; ++i) {
        const double dx = FlitterCells[i].X + 0.5 - gx, dy = FlitterCells[i].Y + 0.5 - gy;
        const double d = dx * dx + dy * dy;
        if (d < bestDistance || (d == bestDistance && best && Slots[i] > *best)) {
            best = Slots[i];
            bestDistance = d;
        }
    }
    return best;
}

void TRenderer::Draw(const TSnapshot& snapshot, const TView& view, const TPixelsRef& picture)
{
    if (picture.Width <= 0 || picture.Height <= 0 || !picture.Bits)
        return;
    if (!(view.Scale > 0.0) || !std::isfinite(view.Scale) || !std::isfinite(view.OriginX)
        || !std::isfinite(view.OriginY) || snapshot.Strips == 0) {
        Fill(picture, 0, 0, picture.Width, picture.Height, Palette::Outside);
        return;
    }
    if (view.Scale >= 1.0)
        DrawFigures(snapshot, view, picture);
    else
        DrawMeans(snapshot, view, picture);
}

void TRenderer::DrawFigures(const TSnapshot& shot, const TView& view, const TPixelsRef& picture)
{
    // The slots whose cells can reach the picture (a cell's margin either side) are picked out
    // of the strips the picture's rows show, shared among the threads; they are then drawn
    // food first, and the flitters in slot order.
    const std::int64_t firstX = Floor(view.GardenX(0)) - 1;
    const std::int64_t lastX = Floor(view.GardenX(picture.Width)) + 1;
    const std::int64_t firstY = Floor(view.GardenY(0)) - 1;
    const std::int64_t lastY = Floor(view.GardenY(picture.Height)) + 1;
    const auto near = [&](const Flitters::TCell& c) {
        return c.X >= firstX && c.X <= lastX && c.Y >= firstY && c.Y <= lastY;
    };
    const auto [stripsFirst, stripsLast] = shot.StripsOf(firstY, lastY);
    const std::size_t foodFirst = shot.FoodStarts[stripsFirst];
    const std::size_t foodLast = shot.FoodStarts[stripsLast];
    const std::size_t flittersFirst = shot.FlitterStarts[stripsFirst];
    const std::size_t flittersLast = shot.FlitterStarts[stripsLast];
    const int parts = PartsFor((foodLast - foodFirst) + (flittersLast - flittersFirst));
    for (int p = 0; p < parts; ++p) {
        TPart& part = Parts[std::size_t(p)];
        part.VisibleFood.resize(PartOf(foodLast - foodFirst, parts, p).Last
            - PartOf(foodLast - foodFirst, parts, p).First);
        part.VisibleFlitters.resize(PartOf(flittersLast - flittersFirst, parts, p).Last
            - PartOf(flittersLast - flittersFirst, parts, p).First);
    }
    InParts(parts, [&](int p) {
        TPart& part = Parts[std::size_t(p)];
        const TRange food = PartOf(foodLast - foodFirst, parts, p);
        std::size_t n = 0;
        for (std::size_t j = foodFirst + food.First; j < foodFirst + food.Last; ++j)
            if (near(shot.FoodCells[j]))
                part.VisibleFood[n++] = std::uint32_t(j);
        part.VisibleFood.resize(n);
        const TRange flitters = PartOf(flittersLast - flittersFirst, parts, p);
        n = 0;
        for (std::size_t i = flittersFirst + flitters.First; i < flittersFirst + flitters.Last; ++i)
            if (near(shot.FlitterCells[i]))
                part.VisibleFlitters[n++] = std::uint32_t(i);
        part.VisibleFlitters.resize(n);
    });
    Visible.clear();
    for (int p = 0; p < parts; ++p)
        Visible.insert(Visible.end(), Parts[std::size_t(p)].VisibleFlitters.begin(),
            Parts[std::size_t(p)].VisibleFlitters.end());
    // Slot order, so that a later slot lies over an earlier one in the same cell.
    std::sort(Visible.begin(), Visible.end(),
        [&](std::uint32_t a, std::uint32_t b) { return shot.Slots[a] < shot.Slots[b]; });

    FillBackground(shot.Width, shot.Height, view, picture);
    const bool byKind = shot.ByKind;
    const auto visible = [&](const TSpan& x, const TSpan& y) {
        return x.To > 0 && x.From < picture.Width && y.To > 0 && y.From < picture.Height;
    };
    for (int p = 0; p < parts; ++p) {
        for (const std::uint32_t j : Parts[std::size_t(p)].VisibleFood) {
            const Flitters::TCell food = shot.FoodCells[j];
            const TSpan x = CellSpan(view.OriginX, view.Scale, food.X);
            const TSpan y = CellSpan(view.OriginY, view.Scale, food.Y);
            if (!visible(x, y))
                continue;
            const std::int64_t insetX = (x.To - x.From) / 8, insetY = (y.To - y.From) / 8;
            const std::int64_t l = x.From + insetX, r = x.To - insetX;
            const std::int64_t t = y.From + insetY, b = y.To - insetY;
            if (!byKind) {
                Fill(picture, l, t, r, b, Palette::PlainFood);
            } else if (r - l >= 4 && b - t >= 4) {
                Fill(picture, l, t, r, b, Palette::FoodRim);
                Fill(picture, l + 1, t + 1, r - 1, b - 1, Palette::Food);
            } else {
                Fill(picture, l, t, r, b, Palette::Food);
            }
        }
    }
    for (const std::uint32_t i : Visible) {
        const Flitters::TCell f = shot.FlitterCells[i];
        const TSpan x = CellSpan(view.OriginX, view.Scale, f.X);
        const TSpan y = CellSpan(view.OriginY, view.Scale, f.Y);
        if (!visible(x, y))
            continue;
        const std::uint32_t entry = shot.Entries[i];
        const TPixel colour = !byKind ? ColourMap()[entry]
            : entry == YoungEntry     ? Palette::YoungFlitter
                                      : Palette::Flitter;
        const std::int64_t w = x.To - x.From, h = y.To - y.From;
        if (w <= 3 && h <= 3) {
            // A disc this small covers its whole block.
            Fill(picture, x.From, y.From, x.To, y.To, colour);
            continue;
        }
        const bool rim = byKind && w >= 4 && h >= 4;
        const int l = Clip(x.From, picture.Width), r = Clip(x.To, picture.Width);
        const int t = Clip(y.From, picture.Height), b = Clip(y.To, picture.Height);
        for (int py = t; py < b; ++py) {
            TPixel* row = picture.Row(py);
            const std::int64_t j = py - y.From;
            for (int px = l; px < r; ++px) {
                const std::int64_t k = px - x.From;
                if (!InsideDisc(w, h, k, j))
                    continue;
                const bool edge = rim
                    && (!InsideDisc(w, h, k - 1, j) || !InsideDisc(w, h, k + 1, j)
                        || !InsideDisc(w, h, k, j - 1) || !InsideDisc(w, h, k, j + 1));
                row[px] = edge ? Palette::FlitterRim : colour;
            }
        }
    }
}

void TRenderer::DrawMeans(const TSnapshot& shot, const TView& view, const TPixelsRef& picture)
{
    // The snapshot's slots come in strips of rows, so adding each into its pixel's tally
    // walks the picture's tallies from top to bottom, not at random. The picture's rows are
    // shared among the threads; each reads the strips its rows show and adds in only the slots
    // that land on them.
    const int width = picture.Width, height = picture.Height;
    Tallies.resize(std::size_t(width) * std::size_t(height));
    const int parts = PartsFor(shot.FoodCells.size() + shot.FlitterCells.size());
    const TGardenPixels garden = GardenPixels(shot.Width, shot.Height, view);
    const int gl = Clip(garden.X.From, width), gr = Clip(garden.X.To, width);
    const int gt = Clip(garden.Y.From, height), gb = Clip(garden.Y.To, height);
    const TPixel food = shot.ByKind ? Palette::Food : Palette::PlainFood;
    const auto& map = ColourMap();
    const auto& reciprocals = Reciprocals();
    InParts(parts, [&](int p) {
        const int top = int(PartOf(std::size_t(height), parts, p).First);
        const int bottom = int(PartOf(std::size_t(height), parts, p).Last);
        if (top >= bottom)
            return;
        std::uint32_t* tallies = Tallies.data() + std::size_t(top) * std::size_t(width);
        std::fill(tallies, tallies + std::size_t(bottom - top) * std::size_t(width), 0);
        // The pixel that holds a cell's centre, if on this part's rows.
        const auto pixelOf = [&](const Flitters::TCell& c) -> std::ptrdiff_t {
            const std::int64_t px = Floor((double(c.X) + 0.5 - view.OriginX) * view.Scale);
            const std::int64_t py = Floor((double(c.Y) + 0.5 - view.OriginY) * view.Scale);
            if (px < 0 || px >= width || py < top || py >= bottom)
                return -1;
            return std::ptrdiff_t(py - top) * width + std::ptrdiff_t(px);
        };
        const auto [stripsFirst, stripsLast]
            = shot.StripsOf(Floor(view.GardenY(top)) - 1, Floor(view.GardenY(bottom)) + 1);
        for (std::size_t j = shot.FoodStarts[stripsFirst]; j < shot.FoodStarts[stripsLast]; ++j)
            if (const std::ptrdiff_t k = pixelOf(shot.FoodCells[j]); k >= 0)
                tallies[k] |= TallyFood;
        for (std::size_t i = shot.FlitterStarts[stripsFirst]; i < shot.FlitterStarts[stripsLast];
             ++i) {
            if (const std::ptrdiff_t k = pixelOf(shot.FlitterCells[i]); k >= 0) {
                std::uint32_t& tally = tallies[k];
                if ((tally & TallyCount) != TallyCount)
                    tally += TallyOne + shot.Entries[i];
            }
        }
        for (int py = top; py < bottom; ++py) {
            TPixel* row = picture.Row(py);
            const std::uint32_t* line = tallies + std::size_t(py - top) * std::size_t(width);
            const bool gardenRow = py >= gt && py < gb;
            for (int px = 0; px < width; ++px) {
                const std::uint32_t tally = line[px];
                if (const std::uint32_t count = (tally & TallyCount) / TallyOne) {
                    // The mean entry, halves rounded up: a multiplication by the count's
                    // reciprocal, exact for numerators below 2^20.
                    const std::uint64_t sum = (tally & TallySum) + count / 2;
                    const auto mean = std::uint32_t((sum * reciprocals[count]) >> 32);
                    row[px] = shot.ByKind ? Rgb(255, std::uint8_t(255 - mean), 0) : map[mean];
                } else if (tally & TallyFood) {
                    row[px] = food;
                } else {
                    row[px] = gardenRow && px >= gl && px < gr ? Palette::Ground : Palette::Outside;
                }
            }
        }
    });
}

void TRenderer::DrawWhole(const Flitters::TWorld& world, const TPixelsRef& picture)
{
    if (picture.Width <= 0 || picture.Height <= 0 || !picture.Bits)
        return;
    if (world.FieldWidth <= 0 || world.FieldHeight <= 0) {
        Fill(picture, 0, 0, picture.Width, picture.Height, Palette::Ground);
        return;
    }
    const TStretch across { picture.Width, world.FieldWidth };
    const TStretch down { picture.Height, world.FieldHeight };
    const int width = picture.Width;
    const std::size_t size = std::size_t(picture.Width) * std::size_t(picture.Height);
    // Each thread marks its share of the slots on a picture of its own (food, and the highest
    // flitter slot a pixel); the pictures are then merged, the highest slot winning.
    const int parts = PartsFor(world.Food.size() + world.Population.size());
    for (int p = 0; p < parts; ++p) {
        Parts[std::size_t(p)].Top.resize(size);
        Parts[std::size_t(p)].FoodAt.resize(size);
    }
    InParts(parts, [&](int p) {
        TPart& part = Parts[std::size_t(p)];
        std::fill(part.Top.begin(), part.Top.end(), 0);
        std::fill(part.FoodAt.begin(), part.FoodAt.end(), 0);
        const auto mark = [&](const TSpan& x, const TSpan& y, auto set) {
            const int l = Clip(x.From, picture.Width), r = Clip(x.To, picture.Width);
            const int t = Clip(y.From, picture.Height), b = Clip(y.To, picture.Height);
            for (int py = t; py < b; ++py)
                for (int px = l; px < r; ++px)
                    set(std::size_t(py) * std::size_t(width) + std::size_t(px));
        };
        const TRange food = PartOf(world.Food.size(), parts, p);
        for (std::size_t j = food.First; j < food.Last; ++j)
            mark(across.Span(world.Food[j].X), down.Span(world.Food[j].Y),
                [&](std::size_t k) { part.FoodAt[k] = 1; });
        const TRange flitters = PartOf(world.Population.size(), parts, p);
        for (std::size_t i = flitters.First; i < flitters.Last; ++i)
            mark(across.Span(world.Population[i].X), down.Span(world.Population[i].Y),
                [&](std::size_t k) { part.Top[k] = std::uint32_t(i) + 1; });
    });
    for (int py = 0; py < picture.Height; ++py) {
        TPixel* row = picture.Row(py);
        for (int px = 0; px < width; ++px) {
            const std::size_t k = std::size_t(py) * std::size_t(width) + std::size_t(px);
            std::uint32_t top = 0;
            bool food = false;
            for (int p = 0; p < parts; ++p) {
                top = std::max(top, Parts[std::size_t(p)].Top[k]);
                food = food || Parts[std::size_t(p)].FoodAt[k];
            }
            row[px] = top ? KindColour(world.Population[top - 1])
                : food    ? Palette::Food
                          : Palette::Ground;
        }
    }
}

} // namespace Render
