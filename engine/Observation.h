// What a model row reports of a world after set-up or a step: a list of named columns, each
// read off the world (and, for counts over several steps, off the steps since the last row).
#pragma once

#include "Flitters.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Engine {

// A number a row reports: whole, or real.
using TValue = std::variant<std::int64_t, double>;

class TObservation {
public:
    // step,step_count,avg_age,avg_health,life_level: a model row when no columns are chosen.
    static const std::vector<std::string>& DefaultColumns();
    // Whether a column of this name can be reported.
    static bool Knows(const std::string& name);

    // The named columns, in this order; throws std::invalid_argument for an unknown name.
    explicit TObservation(const std::vector<std::string>& columns = DefaultColumns());

    const std::vector<std::string>& Names() const { return Columns; }

    // After set-up and after every step, reported or not, in order. Columns that count over the
    // steps between two rows are kept up here.
    void Start(const Flitters::TWorld&) { }
    void Stepped(const Flitters::TWorld&) { }

    // The columns' values, in column order, for the world as it is after `step` steps; starts
    // the counts of the next row.
    void Take(const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values);

    // What a column reader is given: the world, its step and its averages (AverageAge and
    // AverageHealth, taken once for all columns of a row).
    struct TReading {
        const Flitters::TWorld& World;
        std::uint64_t Step;
        std::int32_t Age;
        std::int32_t Health;
    };
    using TRead = TValue (*)(const TReading&);

private:
    std::vector<std::string> Columns;
    std::vector<TRead> Reads;
};

} // namespace Engine
