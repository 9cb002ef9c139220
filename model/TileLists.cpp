#include "TileLists.h"

namespace Flitters {

void TTileLists::Reset(
    int shift, std::int32_t width, std::int32_t height, std::size_t slots, int flitterSlots)
{
    TileShift = shift;
    TileMask = (std::int32_t { 1 } << shift) - 1;
    TileColumns = Along(width, shift);
    FlitterSlots = flitterSlots;
    const std::size_t heads = 2 * TileColumns * Along(height, shift);
    Blocks.clear();
    Blocks.shrink_to_fit();
    Blocks.reserve(heads + PoolBlocks(slots));
    Blocks.assign(heads, EmptyBlock());
    FreeBlocks = -1;
    LaneOf.assign(slots, {});
}

TTileLists::TBlock TTileLists::EmptyBlock()
{
    TBlock b;
    for (int l = 0; l < 8; ++l)
        b.Set(l, Unused, Unused, -1);
    b.SetUsed(0);
    return b;
}

std::int32_t TTileLists::NewBlock()
{
    if (FreeBlocks >= 0) {
        const std::int32_t b = FreeBlocks;
        FreeBlocks = Blocks[std::size_t(b)].Next();
        Blocks[std::size_t(b)] = EmptyBlock();
        return b;
    }
    Blocks.push_back(EmptyBlock());
    return static_cast<std::int32_t>(Blocks.size() - 1);
}

// A tile's list keeps its first block the only one that may have lanes free, and empty only
// when the list is: entries come and go there, and a full block moves behind it to make room.
// Out of line, as it is rare: the usual place and removal then need few registers.
void TTileLists::MakeRoom(std::size_t head, bool food)
{
    const std::int32_t added = NewBlock();
    TBlock& full = Blocks[std::size_t(added)];
    full = Blocks[head];
    for (int l = 0; l < Lanes; ++l)
        LaneOf[SlotOf(food, full.Number(l))] = { std::size_t(added), l };
    const std::int32_t next = Blocks[head].Next();
    Blocks[head] = EmptyBlock();
    Blocks[head].SetNext(added);
    full.SetNext(next);
}

void TTileLists::Place(int slot, TCell cell)
{
    const bool food = slot >= FlitterSlots;
    Join(slot, cell, HeadOf(food, cell), food);
}

void TTileLists::Remove(int slot, TCell cell)
{
    const bool food = slot >= FlitterSlots;
    Leave(LaneOf[std::size_t(slot)], HeadOf(food, cell), food);
    LaneOf[std::size_t(slot)] = {};
}

void TTileLists::TakeNext(std::size_t head, bool food)
{
    // The next block, full, becomes the first.
    TBlock& first = Blocks[head];
    const std::int32_t next = first.Next();
    first = Blocks[std::size_t(next)];
    for (int l = 0; l < Lanes; ++l)
        LaneOf[SlotOf(food, first.Number(l))] = { head, l };
    Blocks[std::size_t(next)].SetNext(FreeBlocks);
    FreeBlocks = next;
}

} // namespace Flitters
