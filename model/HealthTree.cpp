#include "HealthTree.h"

#include <algorithm>

namespace Flitters {

void THealthTree::Build(const std::vector<TFlitter>& population, int turn)
{
    const std::size_t n = population.size();
    Raised = std::max(turn, 0);
    Base = 0;
    Rebias();
    Tree.resize(2 * n);
    LeafCount = n;
    for (std::size_t k = 0; k < n; ++k)
        Tree[n + k] = Key(population, static_cast<int>(k));
    for (std::size_t i = n - 1; i >= 1; --i)
        Tree[i] = std::max(Tree[2 * i], Tree[2 * i + 1]);
    IsBuilt = true;
}

void THealthTree::Update(const std::vector<TFlitter>& population, int I)
{
    std::size_t i = Leaves() + std::size_t(I);
    const std::uint64_t was = Tree[i];
    const std::uint64_t key = Key(population, I);
    Tree[i] = key;
    // Keys are never equal, as each holds its own index: a maximum that was the leaf's old key
    // is the only one that can change.
    if (key >= was) {
        // A key no smaller: up the tree while it is above the maximum, which it then becomes.
        for (i >>= 1; i >= 1 && Tree[i] < key; i >>= 1)
            Tree[i] = key;
        return;
    }
    // A smaller one: up the tree while the maximum was the old key, each the greater child.
    for (i >>= 1; i >= 1 && Tree[i] == was; i >>= 1)
        Tree[i] = std::max(Tree[2 * i], Tree[2 * i + 1]);
}

void THealthTree::RaiseTo(const std::vector<TFlitter>& population, int I)
{
    const int from = Raised;
    Raised = I + 1;
    for (int k = from; k < I; ++k)
        Update(population, k);
}

std::uint64_t THealthTree::Max(std::size_t first, std::size_t last) const
{
    const std::size_t n = Leaves();
    std::uint64_t top = 0;
    for (first += n, last += n; first < last; first >>= 1, last >>= 1) {
        if (first & 1)
            top = std::max(top, Tree[first++]);
        if (last & 1)
            top = std::max(top, Tree[--last]);
    }
    return top;
}

int THealthTree::Fittest() const
{
    // The root is the fittest unless its leaf is raised; then the fittest is that leaf, lowered
    // again, or the fittest of those not raised: every other raised leaf is lower still.
    std::uint64_t top = Tree[1];
    if (static_cast<int>(IndexMask - (top & IndexMask)) < Raised)
        top = std::max(
            top - (static_cast<std::uint64_t>(Loss) << IndexBits), Max(std::size_t(Raised), Leaves()));
    const std::int64_t health
        = static_cast<std::int64_t>(top >> IndexBits) - (std::int64_t { 1 } << 31) - Base;
    if (health <= FittestStart)
        return 0;
    return static_cast<int>(IndexMask - (top & IndexMask));
}

} // namespace Flitters
