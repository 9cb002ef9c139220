// The name a user probably meant: a misspelt option, keyword or column matched against the
// names that are accepted, for a "did you mean" in the refusal.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace Engine {

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Of the candidates, the one closest to name when it is close enough to be what was meant: at
// most two edits, and fewer than half of what is left of the candidate after two characters
// (a short name needs a closer match). On a tie the first one; none when nothing is close.
std::optional<std::size_t> ClosestName(
    std::string_view name, const std::vector<std::string_view>& candidates);

} // namespace Engine
