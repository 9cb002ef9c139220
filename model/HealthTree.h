// The grid index's answer to the fittest: a tournament tree over the flitters' healths, kept
// from step to step. It needs nothing but the healths, and it relies on the order of calls the
// rules make (SpatialIndex.h): within a step every flitter's turn comes once, in order, and a
// turn's first change of its flitter's health is its ageing or its birth.
//
// An ageing would change a leaf at every turn. Instead the leaves of flitters [0, Raised) are
// raised by one ageing's loss (the world's health loss of the step): a flitter's turn ages it once,
// and its leaf is raised at that turn, so the ageing changes no leaf. The fittest is then the
// greater of the raised leaves' maximum, lowered again, and the others'. At the end of a step in
// which every turn raised its leaf, all are lowered at once by a new base.
#pragma once

#include "Flitters.h"
#include "LargeArrays.h"

#include <cstddef>
#include <cstdint>
#include <utility>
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
    // The health loss of the step about to run, by which its turns raise their leaves; returns
    // the loss of the step that ran.
    std::int64_t SetLoss(std::int64_t loss)
    {
        const std::int64_t ran = std::exchange(Loss, loss);
        Rebias();
        return ran;
    }
    // Between steps: lowers every raised leaf, by the loss of the step that ran, when each turn
    // raised its own, or drops the tree when only some did or the base has grown too large.
    void StepEnded(int flitters, std::int64_t ran)
    {
        if (IsBuilt && Raised == flitters) {
            Base += ran;
            Rebias();
        } else if (Raised != 0)
            IsBuilt = false;
        if (Base > MaxBase)
            IsBuilt = false;
        Raised = 0;
    }
    // For a pass that checks, between steps, whether the leaves still hold the flitters'
    // healths (the world's may have been written from outside): the leaves' keys in flitter
    // order, for a tree that is built. Leaf i holds health h when its key shifted right by
    // IndexBits is h + HealthOffset().
    const std::uint64_t* LeafKeys() const { return Tree.data() + Leaves(); }
    std::int64_t HealthOffset() const { return Base + (std::int64_t { 1 } << 31); }
    // A key's bits below its health, which hold the flitter's index.
    static constexpr int IndexBits = 30;
    // Flitter I's health is now health: the first change in I's own turn raises I's leaf, and
    // those of flitters before it that had no change of their own.
    void Changed(const std::vector<TFlitter>& population, int I, int turn)
    {
        // Mostly the turn's ageing, when the turn before raised its own leaf and only I's is
        // left: I's key is then a raised one, and an ageing leaves it as it was.
        if (I == turn && Raised == I) [[likely]] {
            Raised = I + 1;
            // A leaf's index bits are always its own.
            if ((Tree[Leaves() + std::size_t(I)] >> IndexBits)
                != static_cast<std::uint64_t>(population[std::size_t(I)].Health + RaisedBias))
                [[unlikely]]
                Update(population, I);
            return;
        }
        if (I == turn && Raised < I)
            RaiseTo(population, I);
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
    // and, among equals, the first; a raised leaf holds its health plus Loss. The 34 bits above
    // the index hold any health with a base up to MaxBase: a health is in [-2^31, 2^31), Loss
    // at most 10^6 < 2^20 and Base at most 2^32, so health + Loss + Base + 2^31 lies in
    // [0, 2^33 + 2^20) and below 2^34.
    static constexpr std::uint64_t IndexMask = MostFlitters;
    static constexpr std::int64_t MaxBase = std::int64_t { 1 } << 32;

    std::size_t Leaves() const { return LeafCount; }
    std::uint64_t Health(std::int64_t health) const
    {
        return static_cast<std::uint64_t>(health + HealthOffset());
    }
    // What a raised leaf holds above the index for a health of 0.
    void Rebias() { RaisedBias = static_cast<std::int64_t>(Health(Loss)); }
    std::uint64_t Key(const std::vector<TFlitter>& population, int I) const
    {
        const std::int64_t health
            = std::int64_t { population[std::size_t(I)].Health } + (I < Raised ? Loss : 0);
        return (Health(health) << IndexBits) | (IndexMask - static_cast<std::uint64_t>(I));
    }
    void Update(const std::vector<TFlitter>& population, int I);
    // Raises the leaves of flitters [Raised, I], I's by its caller.
    void RaiseTo(const std::vector<TFlitter>& population, int I);
    // The greatest key among the leaves of flitters [first, last); 0 for none.
    std::uint64_t Max(std::size_t first, std::size_t last) const;

    bool IsBuilt = false;
    TLargeVector<std::uint64_t> Tree; // [N, 2N): one key per flitter; [1, N): maxima
    std::size_t LeafCount = 0; // N, kept as every change of health asks it
    int Raised = 0;
    std::int64_t Base = 0; // added to every health in the tree
    std::int64_t Loss = 0; // the world's health loss in the step being run
    std::int64_t RaisedBias = std::int64_t { 1 } << 31; // Health(Loss), kept as turns ask it
};

} // namespace Flitters
