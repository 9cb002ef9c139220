// The rows one run writes, as its configuration's report asks: the link between a run's steps
// and the row formats.
#pragma once

#include "Observation.h"
#include "Plan.h"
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

    TRunRows(const TRunConfig& config, const TPlan& plan, const TRun& run);

    // Each appends the rows due at that point to out.
    void Start(const Flitters::TWorld& world, std::string& out); // after set-up
    void Stepped(const Flitters::TWorld& world, std::uint64_t step, std::string& out);
    void Finish(const Flitters::TWorld& world, std::string& out); // after the last step

private:
    void AppendRow(const Flitters::TWorld& world, std::uint64_t step, std::string& out);

    TReport Report;
    std::uint64_t Every;
    std::uint64_t Steps;
    std::string Keys; // the run's keys, as its rows start with them
    TObservation Observation;
    TSummary Summary;
    std::vector<TValue> Values;
};

} // namespace Engine
