// CSV rows: a header of column names, then one line of numbers per row, a run's keys first.
#pragma once

#include "NumberText.h"
#include "Observation.h"
#include "Plan.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Csv {

// The header line: run,seed,food_gain,win_prize,lost_prize when keyed (then the keys that
// `keys`, TKeyed bits, adds: flitters,food and the knobs), then the columns.
std::string Header(const std::vector<std::string>& columns, bool keyed, unsigned keys = 0);
// "run,seed,food_gain,win_prize,lost_prize," and the run's other keys: numbers, and the
// contest rule's name.
void AppendKeys(std::string& out, const TRun& run);
// One line: keys as AppendKeys gave them (or nothing), then the values.
void AppendRow(std::string& out, std::string_view keys, std::span<const TValue> values);

// The lines of one run, as AppendRow writes them. A real is slow to write and the trait
// statistics stay the same from one row to the next until an offspring is born: the text of
// the real last written in each column is kept and copied while its value stays the same.
class TRowWriter {
public:
    void Append(std::string& out, std::string_view keys, std::span<const TValue> values);
    // The same for the observation's chosen columns of a row it took raw: the same text as
    // its typed values give, without a type to look up per value.
    void Append(std::string& out, std::string_view keys, const TObservation& observation,
        const TObservation::TRawRow& row);

    struct TLastReal {
        std::uint64_t Bits = 0; // of the value
        std::uint8_t Size = 0; // of its text; 0: none yet
        char Text[MaxNumberChars];
    };

private:
    std::vector<TLastReal> Last; // one for each column
};

// step,flitter,x,y,health,age,strength,food_pull,centre_pull,id,generation: the columns of the
// agent table. flitter is the slot, numbered from 1; id the individual in it.
const std::vector<std::string>& AgentColumns();
// The agent table's rows for the world after `step` steps: one line per flitter, numbered
// from 1 in index order, each starting with keys.
void AppendAgentRows(
    std::string& out, std::string_view keys, const Flitters::TWorld& world, std::uint64_t step);

} // namespace Engine::Csv
