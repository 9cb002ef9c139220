/*
 * Keeps an index of a world's cells in a record that outlives it, so that a later index over the
 * same world can start without refilling the grid. Construction first asks whether the world fits,
 * then reuses the record if its cells still match the world's, and otherwise rebuilds it. Compact
 * carries the outcome, and destruction turns it into the record's validity for the next index.
 */
#include "LaneIndex.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace Flitters {

using namespace LaneDetail;

bool TLaneIndex::Fits(const TWorld& world)
{
    return Fits(world.Population.size(), world.Food.size(), world.FieldWidth, world.FieldHeight);
}

bool TLaneIndex::Fits(std::size_t flitters, std::size_t food, std::int32_t w, std::int32_t h)
{
    return flitters == DefaultFlitterCount && food == DefaultFoodCount && w >= 1 && h >= 1
        && w <= MaxLaneCoordinate + 1 && h <= MaxLaneCoordinate + 1
        && (std::int64_t { w } + 2) * (std::int64_t { h } + 2) <= MaxGridCells;
}

TLaneIndex::TLaneIndex(TWorld& world, TLaneRecord& record)
    : World(world), Scan(world), Record(record), Width(world.FieldWidth),
      Height(world.FieldHeight), Exceptions(std::uncaught_exceptions())
{
    Compact = Fits(world);
    if (!Compact) {
        Record.Valid = false;
        return;
    }
    Stride = static_cast<std::size_t>(Width) + 2;
    if (!RecordHoldsTheSlots())
        Rebuild();
    // Rebuild clears Compact when two slots share a cell or one lies outside; Grid is then not
    // taken from the record.
    if (!Compact)
        return;
    Grid = Record.Grid.data();
}

TLaneIndex::~TLaneIndex()
{
    // Comparing counts, not testing for zero, lets an index made during unwinding still leave a
    // valid record.
    Record.Valid = Compact && std::uncaught_exceptions() == Exceptions;
}

TCell TLaneIndex::SlotCell(int slot) const
{
    if (slot < FlitterSlots)
        return { World.Population[slot].X, World.Population[slot].Y };
    return { World.Food[slot - FlitterSlots].X, World.Food[slot - FlitterSlots].Y };
}

// Only cells are compared, so whatever moves a slot must change Cells, the grid and the food lanes
// together.
bool TLaneIndex::RecordHoldsTheSlots() const
{
    if (!Record.Valid || Record.Width != Width || Record.Height != Height)
        return false;
    // Branch-free, a cell as one 64-bit word: this runs at the start of every step.
    static_assert(sizeof(TCell) == 8 && offsetof(TFlitter, Y) == 4 && offsetof(TFood, Y) == 4);
    auto word = [](const void* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    bool same = true;
    for (int i = 0; i < FlitterSlots; ++i)
        same &= word(&Record.Cells[i]) == word(&World.Population[i]);
    for (int j = 0; j < FoodSlots; ++j)
        same &= word(&Record.Cells[FlitterSlots + j]) == word(&World.Food[j]);
    return same;
}

void TLaneIndex::Rebuild()
{
    const std::size_t cells = Stride * (static_cast<std::size_t>(Height) + 2);
    if (Record.Width != Width || Record.Height != Height || Record.Grid.size() != cells)
        Record.Grid.assign(cells, 0);
    else
        std::fill(Record.Grid.begin(), Record.Grid.end(), 0);
    Record.Width = Width;
    Record.Height = Height;
    for (int slot = 0; slot < TLaneRecord::Slots; ++slot) {
        const TCell c = SlotCell(slot);
        Record.Cells[slot] = c;
        // Inside comes first, as Index is meaningful only for a cell in the garden; 0 marks an
        // empty cell.
        if (!Inside(c.X, c.Y) || Record.Grid[Index(c.X, c.Y)] != 0) {
            Compact = false; // outside the garden, or sharing a cell
            return;
        }
        Record.Grid[Index(c.X, c.Y)] = Mark(slot);
    }
    // Zeroed, so lanes past the last food hold 0.
    std::int16_t xs[FoodBlocks * Lanes] {};
    std::int16_t ys[FoodBlocks * Lanes] {};
    for (int j = 0; j < FoodSlots; ++j) {
        xs[j] = static_cast<std::int16_t>(World.Food[j].X);
        ys[j] = static_cast<std::int16_t>(World.Food[j].Y);
    }
    std::memcpy(Record.FoodX, xs, sizeof xs);
    std::memcpy(Record.FoodY, ys, sizeof ys);
}

} // namespace Flitters
