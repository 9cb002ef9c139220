#include "Columns.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace Engine {

namespace {

    constexpr TColumnInfo Table[] = {
        { TColumn::Step, "step", "steps run since set-up (0 for the row after set-up)" },
        { TColumn::StepCount, "step_count", "the model's step counter (wraps to 1 after 30001)" },
        { TColumn::AvgAge, "avg_age", "average age of the flitters, rounded" },
        { TColumn::AvgHealth, "avg_health", "average health of the flitters, rounded" },
        { TColumn::LifeLevel, "life_level", "avg_age + avg_health" },
        { TColumn::MinHealth, "min_health", "lowest health of a flitter" },
        { TColumn::MaxHealth, "max_health", "highest health of a flitter" },
        { TColumn::MinAge, "min_age", "lowest age of a flitter" },
        { TColumn::MaxAge, "max_age", "highest age of a flitter" },
        { TColumn::MeanStrength, "mean_strength", "mean strength of the flitters" },
        { TColumn::SdStrength, "sd_strength",
            "population standard deviation of the flitters' strength" },
        { TColumn::MeanFoodPull, "mean_food_pull", "mean food pull of the flitters" },
        { TColumn::SdFoodPull, "sd_food_pull",
            "population standard deviation of the flitters' food pull" },
        { TColumn::MeanCentrePull, "mean_centre_pull", "mean centre pull of the flitters" },
        { TColumn::SdCentrePull, "sd_centre_pull",
            "population standard deviation of the flitters' centre pull" },
        { TColumn::FoodCentreX, "food_centre_x",
            "column of the food centre the last step computed (0 after set-up)" },
        { TColumn::FoodCentreY, "food_centre_y",
            "row of the food centre the last step computed (0 after set-up)" },
        { TColumn::Births, "births", "flitters replaced by an offspring" },
        { TColumn::Meals, "meals",
            "feeding stages at which the nearest food touched the flitter diagonally" },
        { TColumn::Contests, "contests",
            "contest stages at which the nearest neighbour touched the flitter diagonally" },
        { TColumn::Regrown, "regrown", "food items grown again on a new cell" },
    };
    constexpr std::size_t ColumnCount = std::size(Table);
    constexpr bool InEnumOrder()
    {
        for (std::size_t i = 0; i < ColumnCount; ++i)
            if (static_cast<std::size_t>(Table[i].Column) != i)
                return false;
        return true;
    }
    static_assert(InEnumOrder(), "the table is looked up by column");

    const TColumnInfo& InfoOf(TColumn column)
    {
        return Table[static_cast<std::size_t>(column)];
    }

    std::string AcceptedNames()
    {
        std::string names;
        for (const auto& info : Table) {
            names += names.empty() ? "" : ", ";
            names += info.Name;
        }
        return names;
    }

    // The longest a column's value can be written: a 64-bit integer, or a double as the
    // shortest decimal that reads back the same (at most 24 characters).
    constexpr std::size_t ValueChars = 32;

    template <typename T> char* WriteNumber(char* at, T v)
    {
        return std::to_chars(at, at + ValueChars, v).ptr;
    }

    // Where a trait column's mean and sd are kept: 2 x the trait + 0 for the mean, 1 for the sd.
    std::size_t TraitIndex(TColumn column)
    {
        return static_cast<std::size_t>(column) - static_cast<std::size_t>(TColumn::MeanStrength);
    }

    // The same bits: a trait that changed sign of zero changes the text too.
    bool Same(double a, double b)
    {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }

    // 2^-k scales every value of a population of n so that a sum of n of them, or of n squares
    // of differences of two of them, stays finite.
    int SumScale(std::size_t n)
    {
        return std::bit_width(n) + 1;
    }
    int SquareScale(std::size_t n)
    {
        return (std::numeric_limits<double>::max_exponent + 2 + std::bit_width(n)) / 2 + 1;
    }

} // namespace

std::span<const TColumnInfo> AllColumns()
{
    return Table;
}

bool IsEvent(TColumn column)
{
    return column >= TColumn::Births;
}

TColumns::TColumns(std::vector<TColumn> columns)
    : Columns(std::move(columns)),
      Events(std::any_of(Columns.begin(), Columns.end(), [](TColumn c) { return IsEvent(c); }))
{
}

TColumns TColumns::RowDefault()
{
    return TColumns({ TColumn::Step, TColumn::StepCount, TColumn::AvgAge, TColumn::AvgHealth,
        TColumn::LifeLevel });
}

TColumns TColumns::SummaryDefault()
{
    return TColumns({ TColumn::AvgAge, TColumn::AvgHealth, TColumn::LifeLevel });
}

TColumns TColumns::Parse(const std::string& option, std::string_view text)
{
    const auto refuse = [&](const std::string& why) {
        return TColumnError(option + " " + why + "; the columns are " + AcceptedNames());
    };
    if (text.empty())
        throw refuse("takes a comma list of column names, not \"\"");
    std::vector<TColumn> columns;
    bool seen[ColumnCount] = {};
    for (std::size_t from = 0;;) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view name = text.substr(from, comma - from);
        if (name.empty())
            throw refuse("has an empty name in \"" + std::string(text) + "\"");
        const auto* info = std::find_if(std::begin(Table), std::end(Table),
            [&](const TColumnInfo& i) { return name == i.Name; });
        if (info == std::end(Table))
            throw refuse("has no column \"" + std::string(name) + "\"");
        const auto index = static_cast<std::size_t>(info->Column);
        if (seen[index])
            throw refuse("names \"" + std::string(name) + "\" more than once");
        seen[index] = true;
        columns.push_back(info->Column);
        if (comma == text.size())
            return TColumns(std::move(columns));
        from = comma + 1;
    }
}

std::string TColumns::Header() const
{
    std::string header;
    for (const TColumn c : Columns) {
        header += header.empty() ? "" : ",";
        header += InfoOf(c).Name;
    }
    return header;
}

TTraitStats TraitStats(const Flitters::TWorld& world, double Flitters::TFlitter::*trait)
{
    const auto& population = world.Population;
    const std::size_t n = population.size();
    if (n == 0)
        return {};
    const double count = static_cast<double>(n);
    TTraitStats stats;
    double sum = 0.0;
    for (const auto& f : population)
        sum += f.*trait;
    stats.Mean = sum / count;
    if (!std::isfinite(stats.Mean)) {
        // Traits near the largest double: the same sum on values scaled by a power of two,
        // which is exact, so that it cannot overflow.
        const int k = SumScale(n);
        sum = 0.0;
        for (const auto& f : population)
            sum += std::ldexp(f.*trait, -k);
        stats.Mean = std::ldexp(sum / count, k);
    }
    double squares = 0.0;
    for (const auto& f : population) {
        const double d = f.*trait - stats.Mean;
        squares += d * d;
    }
    if (!std::isfinite(squares)) {
        const int k = SquareScale(n);
        const double mean = std::ldexp(stats.Mean, -k);
        squares = 0.0;
        for (const auto& f : population) {
            const double d = std::ldexp(f.*trait, -k) - mean;
            squares += d * d;
        }
        stats.Sd = std::ldexp(std::sqrt(squares / count), k);
    } else {
        stats.Sd = std::sqrt(squares / count);
    }
    return stats;
}

TReporter::TReporter(TColumns columns) : Columns(std::move(columns))
{
    for (const TColumn c : Columns.List()) {
        NeedAverages |= c >= TColumn::AvgAge && c <= TColumn::LifeLevel;
        NeedExtremes |= c >= TColumn::MinHealth && c <= TColumn::MaxAge;
        if (c >= TColumn::MeanStrength && c <= TColumn::SdCentrePull)
            NeedTrait[TraitIndex(c) / 2] = true;
    }
}

void TReporter::UpdateTraitText(const Flitters::TWorld& world)
{
    using Flitters::TFlitter;
    const std::size_t n = world.Population.size();
    bool same = HaveTraitText && SeenTraits.size() == 3 * n;
    for (std::size_t i = 0; same && i < n; ++i) {
        const TFlitter& f = world.Population[i];
        same = Same(SeenTraits[3 * i], f.Strength) && Same(SeenTraits[3 * i + 1], f.FoodPull)
            && Same(SeenTraits[3 * i + 2], f.CentrePull);
    }
    if (same)
        return;
    SeenTraits.resize(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const TFlitter& f = world.Population[i];
        SeenTraits[3 * i] = f.Strength;
        SeenTraits[3 * i + 1] = f.FoodPull;
        SeenTraits[3 * i + 2] = f.CentrePull;
    }
    double TFlitter::*const traits[]
        = { &TFlitter::Strength, &TFlitter::FoodPull, &TFlitter::CentrePull };
    for (std::size_t t = 0; t < 3; ++t) {
        if (!NeedTrait[t])
            continue;
        const TTraitStats stats = TraitStats(world, traits[t]);
        for (const auto& [text, value] :
            { std::pair { &TraitText[2 * t], stats.Mean }, { &TraitText[2 * t + 1], stats.Sd } })
            text->Size = static_cast<std::uint8_t>(WriteNumber(text->Chars, value) - text->Chars);
    }
    HaveTraitText = true;
}

void TReporter::AppendValues(std::string& out, const Flitters::TWorld& world, std::uint64_t step)
{
    std::int32_t age = 0, health = 0;
    if (NeedAverages) {
        age = Flitters::AverageAge(world);
        health = Flitters::AverageHealth(world);
    }
    std::int32_t minHealth = 0, maxHealth = 0, minAge = 0, maxAge = 0;
    if (NeedExtremes && !world.Population.empty()) {
        minHealth = maxHealth = world.Population.front().Health;
        minAge = maxAge = world.Population.front().Age;
        for (const auto& f : world.Population) {
            minHealth = std::min(minHealth, f.Health);
            maxHealth = std::max(maxHealth, f.Health);
            minAge = std::min(minAge, f.Age);
            maxAge = std::max(maxAge, f.Age);
        }
    }
    if (NeedTrait[0] || NeedTrait[1] || NeedTrait[2])
        UpdateTraitText(world);

    // The row is put together on the stack and appended once.
    char row[ColumnCount * (ValueChars + 1)];
    char* end = row;
    for (const TColumn c : Columns.List()) {
        switch (c) {
        case TColumn::Step:
            end = WriteNumber(end, step);
            break;
        case TColumn::StepCount:
            end = WriteNumber(end, world.StepCount);
            break;
        case TColumn::AvgAge:
            end = WriteNumber(end, age);
            break;
        case TColumn::AvgHealth:
            end = WriteNumber(end, health);
            break;
        case TColumn::LifeLevel:
            end = WriteNumber(end, std::int64_t { age } + health);
            break;
        case TColumn::MinHealth:
            end = WriteNumber(end, minHealth);
            break;
        case TColumn::MaxHealth:
            end = WriteNumber(end, maxHealth);
            break;
        case TColumn::MinAge:
            end = WriteNumber(end, minAge);
            break;
        case TColumn::MaxAge:
            end = WriteNumber(end, maxAge);
            break;
        case TColumn::MeanStrength:
        case TColumn::SdStrength:
        case TColumn::MeanFoodPull:
        case TColumn::SdFoodPull:
        case TColumn::MeanCentrePull:
        case TColumn::SdCentrePull: {
            const TText& text = TraitText[TraitIndex(c)];
            end = std::copy_n(text.Chars, text.Size, end);
            break;
        }
        case TColumn::FoodCentreX:
            end = WriteNumber(end, world.FoodCentre.X);
            break;
        case TColumn::FoodCentreY:
            end = WriteNumber(end, world.FoodCentre.Y);
            break;
        case TColumn::Births:
            end = WriteNumber(end, Pending.Births);
            break;
        case TColumn::Meals:
            end = WriteNumber(end, Pending.Meals);
            break;
        case TColumn::Contests:
            end = WriteNumber(end, Pending.Contests);
            break;
        case TColumn::Regrown:
            end = WriteNumber(end, Pending.Regrown);
            break;
        }
        *end++ = ',';
    }
    out.append(row, static_cast<std::size_t>(end - row));
}

void TReporter::AppendRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step)
{
    AppendValues(out, world, step);
    out.back() = '\n';
    Take();
}

void AppendAgentRows(
    std::string& out, const Flitters::TWorld& world, std::uint64_t step, std::string_view keys)
{
    char lead[ValueChars + 1];
    char* leadEnd = WriteNumber(lead, step);
    *leadEnd++ = ',';
    std::uint64_t number = 0;
    for (const auto& f : world.Population) {
        char row[8 * (ValueChars + 1)];
        char* end = WriteNumber(row, ++number);
        for (const std::int32_t v : { f.X, f.Y, f.Health, f.Age }) {
            *end++ = ',';
            end = WriteNumber(end, v);
        }
        for (const double v : { f.Strength, f.FoodPull, f.CentrePull }) {
            *end++ = ',';
            end = WriteNumber(end, v);
        }
        *end++ = '\n';
        out += keys;
        out.append(lead, static_cast<std::size_t>(leadEnd - lead));
        out.append(row, static_cast<std::size_t>(end - row));
    }
}

} // namespace Engine
