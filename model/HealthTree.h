// The grid index's answer to the fittest: a tournament tree over the flitters' healths, kept
// from step to step. It needs nothing but the healths, and it relies on the order of calls the
// rules make (SpatialIndex.h): within a step every flitter's turn comes once, in order, and a
// turn's first change of its flitter's health is its ageing or its birth.
//
// An ageing would change a leaf at every turn. Instead the leaves of flitters [0, Raised) are
// raised by one ageing's loss: a flitter's turn ages it once, and its leaf is raised at that
// turn, so the ageing changes no leaf. The fittest is then the greater of the raised leaves'
// maximum, lowered again, and the others'. At the end of a step in which every turn raised its
// leaf, all are lowered at once by a new base.
#pragma once

#include "Flitters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Flitters {

class THealthTree {
public:
    bool Built() const { return IsBuilt; }
    // Built from the population's healths when the fittest is first asked; flitters before
    // turn are taken as raised (their turn has passed: they have aged, or been born).
    void Build(const std::vector<TFlitter>& population, int turn);
    // Forgets the tree; the next Fittest builds it again.
    void Drop() { IsBuilt = false; }
    // Between steps: lowers every raised leaf when each turn raised its own, or drops the tree
    // when only some did or the base has grown too large.
    void StepEnded(int flitters)
    {
        if (IsBuilt && Raised == flitters)
            Base += HealthLoss;
        else if (Raised != 0)
            IsBuilt = false;
        if (Base > MaxBase)
            IsBuilt = false;
        Raised = 0;
    }
    // Whether flitter i's leaf holds health, for a tree that is built and between steps; the
    // world's healths may have been written from outside. Zero when it does.
    std::uint64_t Stale(std::size_t i, std::int32_t health) const
    {
        return (Tree[Leaves() + i] >> IndexBits) ^ Health(health);
    }
    // Flitter I's health is now health: the first change in I's own turn raises I's leaf, and
    // those of flitters before it that had no change of their own.
    void Changed(const std::vector<TFlitter>& population, int I, int turn)
    {
        if (I == turn && Raised <= I)
            RaiseTo(population, I);
        // An ageing leaves the raised leaf as it was, and the tree with it.
        if (Tree[Leaves() + std::size_t(I)] != Key(population, I))
            Update(population, I);
    }
    // The first of the healthiest flitters above FittestStart; flitter 0 if none is.
    int Fittest() const;

    std::size_t Bytes() const { return Tree.capacity() * sizeof(std::uint64_t); }

    // Flitters a tree can hold: their number fits below the health in a key.
    static constexpr std::uint64_t MostFlitters = (std::uint64_t { 1 } << 30) - 1;

private:
    // Keys: health + Base + 2^31 above 2^30 - 1 - index, so the greatest key is the healthiest
    // and, among equals, the first; a raised leaf holds its health plus HealthLoss. The 34
    // bits above the index hold any health with a base up to MaxBase: a health is in
    // [-2^31, 2^31) and HealthLoss + Base at most 2 + 2^32, so health + HealthLoss + Base +
    // 2^31 lies in [0, 2^33 + 2) and below 2^34.
    static constexpr int IndexBits = 30;
    static constexpr std::uint64_t IndexMask = MostFlitters;
    static constexpr std::int64_t MaxBase = std::int64_t { 1 } << 32;

    std::size_t Leaves() const { return Tree.size() / 2; }
    std::uint64_t Health(std::int64_t health) const
    {
        return static_cast<std::uint64_t>(health + Base + (std::int64_t { 1 } << 31));
    }
    std::uint64_t Key(const std::vector<TFlitter>& population, int I) const
    {
        const std::int64_t health
            = std::int64_t { population[std::size_t(I)].Health } + (I < Raised ? HealthLoss : 0);
        return (Health(health) << IndexBits) | (IndexMask - static_cast<std::uint64_t>(I));
    }
    void Update(const std::vector<TFlitter>& population, int I);
    // Raises the leaves of flitters [Raised, I], I's by its caller.
    void RaiseTo(const std::vector<TFlitter>& population, int I);
    // The greatest key among the leaves of flitters [first, last); 0 for none.
    std::uint64_t Max(std::size_t first, std::size_t last) const;

    bool IsBuilt = false;
    std::vector<std::uint64_t> Tree; // [N, 2N): one key per flitter; [1, N): maxima
    int Raised = 0;
    std::int64_t Base = 0; // added to every health in the tree
};

} // namespace Flitters
