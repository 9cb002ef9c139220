// The rows one run writes, as its configuration's report asks: the link between a run's steps
// and the row formats.
#pragma once

#include "CsvRows.h"
#include "Observation.h"
#include "Plan.h"
#include "RowPieces.h"
#include "RunConfig.h"
#include "Summary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

class TRunRows {
public:
    // What the whole output starts with: a CSV header, or nothing for JSON Lines.
    static std::string Header(const TRunConfig& config, const TPlan& plan);
    // The most text a run's rows hold before they are handed on, when pieces hand them on at
    // pieceBytes, for the sweep's largest world: a whole world for Trace, a piece and the rows
    // of one more block for Agents, one short row otherwise.
    static std::size_t ReportBytes(const TRunConfig& config, std::size_t pieceBytes);
    // What a run keeps beside its rows for the sweep's largest world: the agent table's texts
    // of the traits.
    static std::size_t KeptBytes(const TRunConfig& config);

    // The agent table's rows go through pieces; other reports append whole reports to out.
    TRunRows(const TRunConfig& config, const TPlan& plan, const TRun& run, TRowPieces pieces = {});

    // Each appends the rows due at that point to out.
    void Start(const Flitters::TWorld& world, std::string& out); // at the start step
    // After each step, numbered on from the start step without a gap. (Here, so that it is inlined
    // into the loop of steps.)
    void Stepped(const Flitters::TWorld& world, std::uint64_t step, std::string& out)
    {
        if (Report == TReport::Summary) {
            Summary.Stepped(world);
            return;
        }
        Observation.Stepped(world);
        // Counted down rather than divided: this runs after every step.
        if (--UntilRow == 0) {
            UntilRow = Every;
            AppendRow(world, step, out);
        }
    }
    void Finish(const Flitters::TWorld& world, std::string& out); // after the last step

private:
    void AppendRow(const Flitters::TWorld& world, std::uint64_t step, std::string& out);

    TReport Report;
    std::uint64_t Origin; // the step of the first row
    std::uint64_t Every;
    std::uint64_t UntilRow; // steps until the next row
    std::uint64_t Steps;
    std::string Keys; // the run's keys, as its rows start with them
    TObservation Observation;
    Csv::TRowWriter Rows;
    Csv::TAgentWriter Agents;
    TSummary Summary;
    TRowPieces Pieces;
    std::vector<TValue> Values;
    TObservation::TRawRow Raw {};
};

} // namespace Engine
