#include "Renderer.h"

#include "ColourMap.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

    // The first pixel whose centre lies at or beyond the garden line `edge` along an axis of
    // the view: pixel p's centre is at origin + (p + 0.5) / scale. Held well inside 64 bits.
    // Whole numbers below and above v, held well inside 64 bits (NaN gives the low end).
    // Plain conversions: without SSE 4.1 std::floor and std::ceil are calls, and these run
    // for every slot of a frame.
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
        if (!(v > -Far))
            return std::int64_t(-Far);
        if (v > Far)
            return std::int64_t(Far);
        const auto i = std::int64_t(v);
        return double(i) < v ? i + 1 : i;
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

    TGardenPixels GardenPixels(const Flitters::TWorld& world, const TView& view)
    {
        return { { PixelEdge(view.OriginX, view.Scale, 0.0),
                     PixelEdge(view.OriginX, view.Scale, world.FieldWidth) },
            { PixelEdge(view.OriginY, view.Scale, 0.0),
                PixelEdge(view.OriginY, view.Scale, world.FieldHeight) } };
    }

    void FillBackground(const Flitters::TWorld& world, const TView& view, const TPixelsRef& picture)
    {
        const TGardenPixels garden = GardenPixels(world, view);
        Fill(picture, 0, 0, picture.Width, picture.Height, Palette::Outside);
        Fill(picture, garden.X.From, garden.Y.From, garden.X.To, garden.Y.To, Palette::Ground);
    }

    TPixel KindColour(const Flitters::TFlitter& f)
    {
        return f.Age <= Palette::YoungAge ? Palette::YoungFlitter : Palette::Flitter;
    }

    // Calls draw with the function that gives a flitter's place on the map, made for the
    // colouring so that the loops over the slots need not ask what to read.
    template <typename Draw>
    void WithPosition(const TColouring& colouring, const TScale& scale, Draw draw)
    {
        switch (colouring.By) {
        case TColourBy::Kind:
            // The share of young flitters, for the means below one pixel per cell.
            return draw(
                [](const Flitters::TFlitter& f) { return f.Age <= Palette::YoungAge ? 1.0 : 0.0; });
        case TColourBy::Health:
            return draw([scale](const Flitters::TFlitter& f) { return scale.Position(f.Health); });
        case TColourBy::Age:
            return draw([scale](const Flitters::TFlitter& f) { return scale.Position(f.Age); });
        case TColourBy::Strength:
            return draw(
                [scale](const Flitters::TFlitter& f) { return scale.Position(f.Strength); });
        case TColourBy::FoodPull:
            return draw(
                [scale](const Flitters::TFlitter& f) { return scale.Position(f.FoodPull); });
        case TColourBy::CentrePull:
            return draw(
                [scale](const Flitters::TFlitter& f) { return scale.Position(f.CentrePull); });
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

} // namespace

void TRenderer::Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
    const TPixelsRef& picture)
{
    Draw(world, view, colouring, ScaleFor(world, colouring), picture);
}

void TRenderer::Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
    const TScale& scale, const TPixelsRef& picture)
{
    if (picture.Width <= 0 || picture.Height <= 0 || !picture.Bits)
        return;
    if (!(view.Scale > 0.0) || !std::isfinite(view.Scale) || !std::isfinite(view.OriginX)
        || !std::isfinite(view.OriginY)) {
        Fill(picture, 0, 0, picture.Width, picture.Height, Palette::Outside);
        return;
    }
    const bool byKind = !ByValue(colouring.By);
    WithPosition(colouring, scale, [&](auto position) {
        if (view.Scale >= 1.0)
            DrawFigures(world, view, picture, byKind, position);
        else
            DrawMeans(world, view, picture, byKind, position);
    });
}

template <typename Position>
void TRenderer::DrawFigures(const Flitters::TWorld& world, const TView& view,
    const TPixelsRef& picture, bool byKind, Position position)
{
    FillBackground(world, view, picture);
    const auto visible = [&](const TSpan& x, const TSpan& y) {
        return x.To > 0 && x.From < picture.Width && y.To > 0 && y.From < picture.Height;
    };
    // The cells that can reach the picture, a cell's margin either side, so that most slots
    // of a zoomed-in view are passed over by two comparisons.
    const std::int64_t firstX = Floor(view.GardenX(0)) - 1;
    const std::int64_t lastX = Floor(view.GardenX(picture.Width)) + 1;
    const std::int64_t firstY = Floor(view.GardenY(0)) - 1;
    const std::int64_t lastY = Floor(view.GardenY(picture.Height)) + 1;
    const auto near = [&](std::int32_t x, std::int32_t y) {
        return x >= firstX && x <= lastX && y >= firstY && y <= lastY;
    };
    for (const Flitters::TFood& food : world.Food) {
        if (!near(food.X, food.Y))
            continue;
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
    for (const Flitters::TFlitter& f : world.Population) {
        if (!near(f.X, f.Y))
            continue;
        const TSpan x = CellSpan(view.OriginX, view.Scale, f.X);
        const TSpan y = CellSpan(view.OriginY, view.Scale, f.Y);
        if (!visible(x, y))
            continue;
        const TPixel colour = byKind ? KindColour(f) : MapColour(position(f));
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
                const std::int64_t i = px - x.From;
                if (!InsideDisc(w, h, i, j))
                    continue;
                const bool edge = rim
                    && (!InsideDisc(w, h, i - 1, j) || !InsideDisc(w, h, i + 1, j)
                        || !InsideDisc(w, h, i, j - 1) || !InsideDisc(w, h, i, j + 1));
                row[px] = edge ? Palette::FlitterRim : colour;
            }
        }
    }
}

template <typename Position>
void TRenderer::DrawMeans(const Flitters::TWorld& world, const TView& view,
    const TPixelsRef& picture, bool byKind, Position position)
{
    const int width = picture.Width, height = picture.Height;
    // Slots lie all over the garden, and adding each straight into its pixel's tally would
    // touch the whole picture's tallies at random, a cache miss a slot. Instead each slot
    // becomes a 32-bit entry (its band of rows, its pixel within the band, its colour map
    // entry or food), the entries are sorted by band (a counting sort), and each band's
    // tallies, small enough to stay in the cache, are added up and turned into pixels at once.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const int bandRows = int(std::clamp<std::uint64_t>(
        std::max<std::uint64_t>(BandPixels / std::uint64_t(width),
            (pixels + MaxBands * width - 1) / (MaxBands * std::uint64_t(width))),
        1, std::uint64_t(height)));
    if (std::uint64_t(bandRows) * std::uint64_t(width) > BandPixelsLimit) {
        // Rows too long for an entry's pixel field: beyond any screen.
        Fill(picture, 0, 0, width, height, Palette::Outside);
        return;
    }
    const int bands = (height + bandRows - 1) / bandRows;
    BandStarts.assign(std::size_t(bands) + 1, 0);
    Entries.resize(world.Population.size() + world.Food.size());
    std::size_t used = 0;
    const auto add = [&](std::int32_t cx, std::int32_t cy, std::uint32_t what) {
        // The pixel that holds the cell's centre.
        const std::int64_t px = Floor((double(cx) + 0.5 - view.OriginX) * view.Scale);
        const std::int64_t py = Floor((double(cy) + 0.5 - view.OriginY) * view.Scale);
        if (px < 0 || px >= width || py < 0 || py >= height)
            return;
        const auto band = std::uint32_t(py / bandRows);
        const auto within = std::uint32_t((py - std::int64_t(band) * bandRows) * width + px);
        Entries[used++] = band << EntryBandShift | within << EntryPixelShift | what;
        ++BandStarts[band + 1];
    };
    for (const Flitters::TFood& food : world.Food)
        add(food.X, food.Y, EntryFood);
    for (const Flitters::TFlitter& f : world.Population)
        add(f.X, f.Y, std::uint32_t(MapIndex(position(f))));
    for (int b = 0; b < bands; ++b)
        BandStarts[std::size_t(b) + 1] += BandStarts[std::size_t(b)];
    Sorted.resize(used);
    BandEnds.assign(BandStarts.begin(), BandStarts.end() - 1);
    for (std::size_t k = 0; k < used; ++k) {
        const std::uint32_t e = Entries[k];
        Sorted[BandEnds[e >> EntryBandShift]++] = e;
    }

    const TGardenPixels garden = GardenPixels(world, view);
    const int gl = Clip(garden.X.From, width), gr = Clip(garden.X.To, width);
    const int gt = Clip(garden.Y.From, height), gb = Clip(garden.Y.To, height);
    const TPixel food = byKind ? Palette::Food : Palette::PlainFood;
    const auto& map = ColourMap();
    for (int b = 0; b < bands; ++b) {
        const int top = b * bandRows;
        const int bottom = std::min(height, top + bandRows);
        Tallies.assign(std::size_t(bottom - top) * std::size_t(width), TTally {});
        for (std::uint32_t k = BandStarts[std::size_t(b)]; k < BandStarts[std::size_t(b) + 1];
             ++k) {
            const std::uint32_t e = Sorted[k];
            TTally& tally = Tallies[(e >> EntryPixelShift) & EntryPixelMask];
            if (e & EntryFood) {
                tally.Food = true;
            } else {
                tally.Sum += e & EntryIndexMask;
                ++tally.Count;
            }
        }
        for (int py = top; py < bottom; ++py) {
            TPixel* row = picture.Row(py);
            const TTally* tallies = Tallies.data() + std::size_t(py - top) * std::size_t(width);
            const bool gardenRow = py >= gt && py < gb;
            for (int px = 0; px < width; ++px) {
                const TTally& tally = tallies[px];
                if (tally.Count > 0) {
                    // The mean entry, halves rounded up.
                    const std::uint32_t mean = (tally.Sum + tally.Count / 2) / tally.Count;
                    row[px] = byKind ? Rgb(255, std::uint8_t(255 - mean), 0) : map[mean];
                } else if (tally.Food) {
                    row[px] = food;
                } else {
                    row[px] = gardenRow && px >= gl && px < gr ? Palette::Ground : Palette::Outside;
                }
            }
        }
    }
}

void TRenderer::DrawWhole(const Flitters::TWorld& world, const TPixelsRef& picture)
{
    if (picture.Width <= 0 || picture.Height <= 0 || !picture.Bits)
        return;
    Fill(picture, 0, 0, picture.Width, picture.Height, Palette::Ground);
    if (world.FieldWidth <= 0 || world.FieldHeight <= 0)
        return;
    const TStretch across { picture.Width, world.FieldWidth };
    const TStretch down { picture.Height, world.FieldHeight };
    for (const Flitters::TFood& food : world.Food) {
        const TSpan x = across.Span(food.X), y = down.Span(food.Y);
        Fill(picture, x.From, y.From, x.To, y.To, Palette::Food);
    }
    for (const Flitters::TFlitter& f : world.Population) {
        const TSpan x = across.Span(f.X), y = down.Span(f.Y);
        Fill(picture, x.From, y.From, x.To, y.To, KindColour(f));
    }
}

} // namespace Render
