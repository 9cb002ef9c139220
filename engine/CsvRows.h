// CSV rows: a header of column names, then one line of numbers per row, a run's keys first.
#pragma once

#include "NumberText.h"
#include "Observation.h"
#include "Plan.h"
#include "RowPieces.h"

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
    // its typed values give, without a type to look up per value. The text of its steady
    // columns (TObservation::IsSteady), whole numbers too, is kept as a real's is.
    void Append(std::string& out, std::string_view keys, const TObservation& observation,
        const TObservation::TRawRow& row);

    struct TLastText {
        std::uint64_t Bits = 0; // of the value
        std::uint8_t Size = 0; // of its text; 0: none yet
        char Text[MaxNumberChars];
    };

private:
    // The raw rows' plan, made for the observation's columns when they first come or change:
    // the places of the columns that are not steady on their own, in column order, and runs of
    // neighbouring steady columns whose text, commas and all, is kept whole while none of their
    // values changes. Each part is the columns that are not steady before a run, then the run;
    // the last part has no run.
    struct TPart {
        std::uint32_t Wholes = 0; // where the columns before the run end in Wholes
        std::uint32_t From = 0, To = 0; // the run's columns' indices; none in the last part
        std::uint32_t Text = 0; // where the run's kept text starts in KeptText
        std::uint32_t Size = 0; // of the run's kept text; 0: none yet
    };
    void PlanFor(std::span<const std::uint8_t> places);

    std::vector<TLastText> Last; // one for each column of typed values
    std::vector<std::uint8_t> Planned; // the columns' places the plan was made for
    std::vector<std::uint8_t> Wholes; // the places of the columns that are not steady
    std::vector<TPart> Parts;
    std::vector<std::uint64_t> KeptBits; // one for each column: what its run's text shows
    std::vector<char> KeptText; // room for each run's fields at their longest
    std::vector<char> Line; // a raw row is put together here
};

// step,flitter,x,y,health,age,strength,food_pull,centre_pull,id,generation: the columns of the
// agent table. flitter is the slot, numbered from 1; id the individual in it.
const std::vector<std::string>& AgentColumns();

// The most bytes the agent table's rows are put together in before they are appended to the
// output.
constexpr std::size_t AgentBlockBytes = std::size_t { 16 } << 10;

// The agent table's rows, world after world of one run: one line per flitter, numbered from 1
// in index order, each starting with keys. A flitter keeps the traits it was born with, and a
// real is slow to write: the text of each slot's three traits is kept with their bits and
// copied while they stay the same.
class TAgentWriter {
public:
    // The rows for the world after `step` steps, handed on through pieces between rows.
    void Append(std::string& out, std::string_view keys, const Flitters::TWorld& world,
        std::uint64_t step, const TRowPieces& pieces = {});

    // The bytes the kept texts take for a world of this many flitters.
    static std::size_t KeptBytes(std::size_t flitters);

    // Three traits' text, "strength,food_pull,centre_pull", and their bits. Traits whose text
    // does not fit (numbers with long exponents) are written anew every time.
    struct TTraitText {
        std::uint64_t Bits[3] {};
        std::uint8_t Size = 0; // of the text; 0: none kept
        char Text[71] {};
    };

private:
    std::vector<TTraitText> Kept; // one for each slot
    std::vector<char> Block; // rows put together before they go to out
};

// The agent table's rows for one world, as a TAgentWriter that kept nothing writes them.
void AppendAgentRows(
    std::string& out, std::string_view keys, const Flitters::TWorld& world, std::uint64_t step);

} // namespace Engine::Csv
