// Model-level reporters: the columns a row or a run's summary can carry, the parsing of a list
// of them, and their values for a world after a step. Event columns count what the model's step
// tally recorded since the previous row.
#pragma once

#include "Flitters.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class TColumn : std::uint8_t {
    Step,
    StepCount,
    AvgAge,
    AvgHealth,
    LifeLevel,
    MinHealth,
    MaxHealth,
    MinAge,
    MaxAge,
    MeanStrength,
    SdStrength,
    MeanFoodPull,
    SdFoodPull,
    MeanCentrePull,
    SdCentrePull,
    FoodCentreX,
    FoodCentreY,
    Births,
    Meals,
    Contests,
    Regrown,
};

struct TColumnInfo {
    TColumn Column;
    const char* Name;
    const char* Meaning; // one line, for the help text and the manual
};

// Every column, in the order the help lists them.
std::span<const TColumnInfo> AllColumns();
// An event column counts the events of the steps since the previous row (or over the run).
bool IsEvent(TColumn column);

// Raised for a column list that cannot be read; the message is one line naming the option.
class TColumnError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A chosen list of columns, each at most once, in the order given.
class TColumns {
public:
    // The columns rows carry without a choice: step,step_count,avg_age,avg_health,life_level.
    static TColumns RowDefault();
    // The columns a run's summary carries without a choice: avg_age,avg_health,life_level.
    static TColumns SummaryDefault();
    // A comma list of names; throws TColumnError naming the option, the bad name and the
    // accepted ones for an unknown or repeated name, an empty list or an empty item.
    static TColumns Parse(const std::string& option, std::string_view text);

    const std::vector<TColumn>& List() const { return Columns; }
    // The names joined by commas, without a line end.
    std::string Header() const;
    bool HasEvents() const { return Events; }

    friend bool operator==(const TColumns& a, const TColumns& b) { return a.Columns == b.Columns; }

private:
    explicit TColumns(std::vector<TColumn> columns);
    std::vector<TColumn> Columns;
    bool Events = false;
};

// Event counts added up over steps.
struct TEventCounts {
    std::uint64_t Births = 0;
    std::uint64_t Meals = 0;
    std::uint64_t Contests = 0;
    std::uint64_t Regrown = 0;

    void Add(const Flitters::TStepTally& tally)
    {
        Births += tally.Births;
        Meals += tally.Meals;
        Contests += tally.Contests;
        Regrown += tally.Regrown;
    }
    friend bool operator==(const TEventCounts&, const TEventCounts&) = default;
};

// Mean and population standard deviation of one trait over the flitters: the sum in index
// order divided by their number, and the square root of the mean squared deviation from it.
struct TTraitStats {
    double Mean = 0.0;
    double Sd = 0.0;
};
TTraitStats TraitStats(const Flitters::TWorld& world, double Flitters::TFlitter::*trait);

// The values of chosen columns for one run, observed after set-up and after every step.
class TReporter {
public:
    explicit TReporter(TColumns columns);

    // After each step: adds the step's events to those not yet reported.
    void Stepped(const Flitters::TWorld& world)
    {
        if (Columns.HasEvents())
            Pending.Add(world.Tally);
    }
    // Appends the values for the world after the given step, each followed by a comma.
    // Event columns give the events since the last Take (all of them, when never taken).
    void AppendValues(std::string& out, const Flitters::TWorld& world, std::uint64_t step);
    // The same as a CSV row's end: the values separated by commas and a line end; the events
    // are then taken, so that the next row counts from here.
    void AppendRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step);
    void Take() { Pending = {}; }

    const TColumns& Chosen() const { return Columns; }
    const TEventCounts& Events() const { return Pending; }

private:
    struct TText {
        char Chars[32];
        std::uint8_t Size = 0;
    };
    void UpdateTraitText(const Flitters::TWorld& world);

    TColumns Columns;
    TEventCounts Pending;
    // What the chosen columns need to be computed, decided once.
    bool NeedAverages = false, NeedExtremes = false;
    bool NeedTrait[3] = {}; // strength, food pull, centre pull
    // The trait statistics change only when an offspring is born, and writing a real costs
    // more than working it out: their text is kept with the traits it was taken from.
    std::vector<double> SeenTraits;
    TText TraitText[6]; // mean and sd of each trait, in column order
    bool HaveTraitText = false;
};

// The agent-level table: one row per flitter, numbered from 1 in index order.
constexpr const char* AgentHeader = "step,flitter,x,y,health,age,strength,food_pull,centre_pull";
// Appends the rows of every flitter of the world after the given step; keys, when given, start
// every row (the run's keys, each followed by a comma).
void AppendAgentRows(std::string& out, const Flitters::TWorld& world, std::uint64_t step,
    std::string_view keys = {});

} // namespace Engine
