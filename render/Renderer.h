// Works out what every pixel of a picture of a world shows. It never changes the world and
// draws no random numbers; it keeps only scratch space between frames.
#pragma once

#include "Colouring.h"
#include "Frame.h"
#include "View.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Render {

// The slots of one state of a world as pictures of it need them: each food item's and
// flitter's cell and each flitter's colour map entry for one colouring, sorted by strips of
// garden rows so that a picture reads only the strips it shows, and those in order. Taken
// once for each shown step (TRenderer::Take), it is drawn as often as the view changes.
class TSnapshot {
public:
    std::int32_t FieldWidth() const { return Width; }
    std::int32_t FieldHeight() const { return Height; }
    std::size_t FlitterCount() const { return FlitterCells.size(); }
    std::size_t FoodCount() const { return FoodCells.size(); }

    // The slots (0-based, in slot order) of the flitters and of the food items on a cell.
    std::vector<std::size_t> FlittersOn(const Flitters::TCell& cell) const;
    std::vector<std::size_t> FoodOn(const Flitters::TCell& cell) const;
    // The flitter a click at garden point (gx, gy) picks: the last slot on the point's cell,
    // else the one whose cell's centre lies nearest within reach cells (the later slot of
    // two as near), if any.
    std::optional<std::size_t> FlitterNear(double gx, double gy, double reach) const;

private:
    friend class TRenderer;
    // The strips [first, last) that hold the slots of garden rows [top, bottom].
    std::pair<std::size_t, std::size_t> StripsOf(std::int64_t top, std::int64_t bottom) const;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool ByKind = true;
    int StripShift = 6;
    std::size_t Strips = 0;
    // Where each strip's slots begin, and one more: the end.
    std::vector<std::uint32_t> FoodStarts;
    std::vector<std::uint32_t> FlitterStarts;
    std::vector<Flitters::TCell> FoodCells;
    std::vector<Flitters::TCell> FlitterCells;
    std::vector<std::uint32_t> FoodSlots; // each food item's slot in the world
    std::vector<std::uint32_t> Slots; // each flitter's slot in the world
    std::vector<std::uint8_t> Entries;
};

class TRenderer {
public:
    TRenderer();

    // The part of the garden the view shows, into the picture's pixels.
    //
    // At one pixel per cell or more, a cell's pixels are those whose centres lie in it. A
    // flitter is a disc filling its cell's pixels, a food item a square inset by an eighth
    // of them on each side. Food is drawn first, then the flitters in slot order, so a flitter
    // lies over food and a later slot over an earlier one in the same cell. Coloured by kind,
    // figures at least 4 pixels across get a one-pixel rim in the garden's rim colours.
    //
    // Below one pixel per cell, each cell belongs to the pixel its centre lies in. A pixel with
    // flitters shows the mean of their colour map entries, halves rounded up (by kind, the mix
    // of young red and grown yellow), one with food and no flitter shows food, any other
    // ground.
    //
    // Pixels whose centres lie outside the garden show Palette::Outside.
    void Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
        const TScale& scale, const TPixelsRef& picture);
    // The same with the colouring's own scale for the world.
    void Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
        const TPixelsRef& picture);
    // The same pixels from a snapshot of the world taken for the colouring and scale.
    void Take(const Flitters::TWorld& world, const TColouring& colouring, const TScale& scale,
        TSnapshot& snapshot);
    void Draw(const TSnapshot& snapshot, const TView& view, const TPixelsRef& picture);

    // The whole garden stretched into the picture, each axis on its own, in the garden's
    // colours. Where the picture has fewer pixels than the garden has cells, each cell belongs
    // to the pixel its centre lies in; where it has more, a cell's pixels are those whose
    // centres lie in it. A pixel shows a flitter over food over ground among its cells: the
    // flitter of the highest slot, red when young and yellow otherwise, else food green, else
    // black ground.
    void DrawWhole(const Flitters::TWorld& world, const TPixelsRef& picture);

    // The slots of big worlds are shared out among this many threads (1 to 64); the frames
    // are the same whatever the number. The default is the machine's cores, at most 4.
    void SetThreads(int threads);
    int Threads() const { return FThreads; }

private:
    // A pixel's tally of its slots in 32 bits: the sum of its flitters' map entries, how many
    // they are (past 2047 the rest are left out), and whether it holds food.
    static constexpr std::uint32_t TallySum = (1u << 19) - 1;
    static constexpr std::uint32_t TallyOne = 1u << 19;
    static constexpr std::uint32_t TallyCount = 2047u << 19;
    static constexpr std::uint32_t TallyFood = 1u << 30;
    // Worlds with fewer slots are drawn on the caller's thread alone.
    static constexpr std::size_t SharedSlots = 65536;
    // One thread's share of a frame's work and its scratch space.
    struct TPart {
        // Taking a snapshot: the share's slots a strip, then its next place in each strip.
        std::vector<std::uint32_t> FoodCursor;
        std::vector<std::uint32_t> FlitterCursor;
        std::vector<std::uint32_t> VisibleFood;
        std::vector<std::uint32_t> VisibleFlitters;
        std::vector<std::uint32_t> Top; // the whole garden: highest flitter slot + 1 a pixel
        std::vector<std::uint8_t> FoodAt;
    };
    int PartsFor(std::size_t slots);
    void DrawMeans(const TSnapshot& shot, const TView& view, const TPixelsRef& picture);
    void DrawFigures(const TSnapshot& shot, const TView& view, const TPixelsRef& picture);

    int FThreads = 1;
    std::vector<TPart> Parts;
    TSnapshot Own; // for drawing a world straight away
    std::vector<std::uint32_t> Visible;
    std::vector<std::uint32_t> Tallies;
};

} // namespace Render
