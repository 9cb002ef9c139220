// Works out what every pixel of a picture of a world shows. It never changes the world and
// draws no random numbers; it keeps only scratch space between frames.
#pragma once

#include "Colouring.h"
#include "Frame.h"
#include "View.h"

#include <cstdint>
#include <vector>

namespace Render {

class TRenderer {
public:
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
    // ground. Pictures up to 256 bands of 32768 pixels are drawn (8192 x 4096 and more);
    // larger ones show Palette::Outside.
    //
    // Pixels whose centres lie outside the garden show Palette::Outside.
    void Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
        const TScale& scale, const TPixelsRef& picture);
    // The same with the colouring's own scale for the world.
    void Draw(const Flitters::TWorld& world, const TView& view, const TColouring& colouring,
        const TPixelsRef& picture);

    // The whole garden stretched into the picture, each axis on its own, in the garden's
    // colours. Where the picture has fewer pixels than the garden has cells, each cell belongs
    // to the pixel its centre lies in; where it has more, a cell's pixels are those whose
    // centres lie in it. A pixel shows a flitter over food over ground among its cells: the
    // flitter of the highest slot, red when young and yellow otherwise, else food green, else
    // black ground.
    void DrawWhole(const Flitters::TWorld& world, const TPixelsRef& picture);

private:
    // Below one pixel per cell, a slot's entry: its band of rows (8 bits), its pixel within
    // the band (15 bits), and its colour map entry (8 bits) or food (1 bit); and a pixel's
    // tally of its slots.
    static constexpr int EntryBandShift = 24;
    static constexpr int EntryPixelShift = 9;
    static constexpr std::uint32_t EntryPixelMask = (1u << 15) - 1;
    static constexpr std::uint32_t EntryFood = 1u << 8;
    static constexpr std::uint32_t EntryIndexMask = 255;
    static constexpr std::uint64_t MaxBands = 256;
    static constexpr std::uint64_t BandPixels = 16384; // as many as fit the cache well
    static constexpr std::uint64_t BandPixelsLimit = EntryPixelMask + 1;
    struct TTally {
        std::uint32_t Sum = 0;
        std::uint32_t Count = 0;
        bool Food = false;
    };
    template <typename Position>
    void DrawMeans(const Flitters::TWorld& world, const TView& view, const TPixelsRef& picture,
        bool byKind, Position position);
    template <typename Position>
    void DrawFigures(const Flitters::TWorld& world, const TView& view, const TPixelsRef& picture,
        bool byKind, Position position);

    std::vector<std::uint32_t> Entries;
    std::vector<std::uint32_t> Sorted;
    std::vector<std::uint32_t> BandStarts;
    std::vector<std::uint32_t> BandEnds;
    std::vector<TTally> Tallies;
};

} // namespace Render
