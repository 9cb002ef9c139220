// Rows put together in a string and handed on a piece at a time, so that a table of many rows
// (a row a flitter, a row an individual) is held a piece at a time rather than whole.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace Engine {

class TRowPieces {
public:
    // Never hands on: the rows stay in the string they are appended to.
    TRowPieces() = default;
    // Hands the string to `hand` once it holds `bytes` or more; hand takes the rows and leaves
    // the string empty. A failure or a stop throws out of hand.
    TRowPieces(std::size_t bytes, std::function<void(std::string&)> hand)
        : Bytes(bytes), Hand(std::move(hand))
    {
    }

    // After whole rows were appended to out, never inside a row.
    void RowsEnded(std::string& out) const
    {
        if (out.size() >= Bytes)
            Hand(out);
    }

private:
    std::size_t Bytes = std::numeric_limits<std::size_t>::max();
    std::function<void(std::string&)> Hand;
};

} // namespace Engine
