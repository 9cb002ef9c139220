/*
 * Reduces a world to one row of numbers, each kept as 64 bits at its column's fixed place. The
 * constructor turns the asked names into places and into a set of needed groups; TakeRaw works out
 * those groups and fills the whole row, from which Take picks the asked places and gives the
 * numbers back their type. The statistics of traits and generations are members that outlive a
 * row, so a reading that follows on from the last with no birth between reuses them. A reading
 * that does not follow on compares the traits' bits with a kept copy first. Event counts are
 * handed over and cleared at each row.
 */
#include "Observation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine {

namespace {

    using TReading = TObservation::TReading;

    // The columns, in the order of the catalogue.
    enum class TId : std::uint8_t {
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
        MeanGeneration,
        MaxGeneration,
    };

    // A column's name and text, its place in a raw row, and the groups of numbers that must be
    // worked out for it. Needs is 0 where the number comes straight from the world or the step.
    struct TColumn {
        TColumnInfo Info;
        TId Id;
        unsigned Needs;
    };

    constexpr unsigned OfAverages = TObservation::NeedsAverages;
    constexpr unsigned OfExtremes = TObservation::NeedsExtremes;
    constexpr unsigned OfStrength = TObservation::NeedsStrength;
    constexpr unsigned OfFoodPull = TObservation::NeedsFoodPull;
    constexpr unsigned OfCentrePull = TObservation::NeedsCentrePull;
    constexpr unsigned OfEvents = TObservation::NeedsEvents;
    constexpr unsigned OfGenerations = TObservation::NeedsGenerations;

    // Every column a row can report.
    constexpr TColumn Known[] = {
        { { "step", "steps run since set-up (0 for the row after set-up)" }, TId::Step, 0 },
        { { "step_count", "the model's step counter (it wraps to 1 after 30001)" }, TId::StepCount,
            0 },
        { { "avg_age", "average age of the flitters, rounded" }, TId::AvgAge, OfAverages },
        { { "avg_health", "average health of the flitters, rounded" }, TId::AvgHealth, OfAverages },
        { { "life_level", "avg_age + avg_health" }, TId::LifeLevel, OfAverages },
        { { "min_health", "lowest health of a flitter" }, TId::MinHealth, OfExtremes },
        { { "max_health", "highest health of a flitter" }, TId::MaxHealth, OfExtremes },
        { { "min_age", "lowest age of a flitter" }, TId::MinAge, OfExtremes },
        { { "max_age", "highest age of a flitter" }, TId::MaxAge, OfExtremes },
        { { "mean_strength", "mean strength of the flitters" }, TId::MeanStrength, OfStrength },
        { { "sd_strength", "population standard deviation of the flitters' strength" },
            TId::SdStrength, OfStrength },
        { { "mean_food_pull", "mean food pull of the flitters" }, TId::MeanFoodPull, OfFoodPull },
        { { "sd_food_pull", "population standard deviation of the flitters' food pull" },
            TId::SdFoodPull, OfFoodPull },
        { { "mean_centre_pull", "mean centre pull of the flitters" }, TId::MeanCentrePull,
            OfCentrePull },
        { { "sd_centre_pull", "population standard deviation of the flitters' centre pull" },
            TId::SdCentrePull, OfCentrePull },
        { { "food_centre_x", "column of the food centre the last step worked out (0 at step 0)" },
            TId::FoodCentreX, 0 },
        { { "food_centre_y", "row of the food centre the last step worked out (0 at step 0)" },
            TId::FoodCentreY, 0 },
        { { "births", "flitters replaced by an offspring" }, TId::Births, OfEvents },
        { { "meals", "feeding stages at which the nearest food item touched the flitter" },
            TId::Meals, OfEvents },
        { { "contests", "contest stages at which the nearest neighbour touched the flitter" },
            TId::Contests, OfEvents },
        { { "regrown", "food items grown again on a new cell" }, TId::Regrown, OfEvents },
        { { "mean_generation", "mean generation of the flitters (0 for the set-up's)" },
            TId::MeanGeneration, OfGenerations },
        { { "max_generation", "highest generation of a flitter" }, TId::MaxGeneration,
            OfGenerations },
    };

    // Fill writes by id while Catalogue lists by position in Known, so the two must agree for a
    // place to mean the same column in both. A new column goes at the same position in TId and in
    // Known, and needs a line in Fill.
    constexpr bool InIdOrder()
    {
        for (std::size_t i = 0; i < std::size(Known); ++i)
            if (static_cast<std::size_t>(Known[i].Id) != i)
                return false;
        return true;
    }
    static_assert(InIdOrder(), "a column's place in the catalogue is its id");

    static_assert(std::size(Known) == TObservation::ColumnCount);
    // Take asks IsReal, by place alone, whether to read 64 bits as a double or as a whole number.
    // A column put in before one of these shifts the places, and IsReal has to move with them, or
    // a mean would come out as a huge integer.
    static_assert(static_cast<int>(TId::MeanStrength) == 9
            && static_cast<int>(TId::SdCentrePull) == 14
            && static_cast<int>(TId::MeanGeneration) == 21,
        "the reals' places, as IsReal knows them");
    static_assert(static_cast<int>(TId::MaxGeneration) == 22
            && TObservation::IsSteady(static_cast<std::uint8_t>(TId::MaxGeneration)),
        "the highest generation's place, as IsSteady knows it");

    // Goes through a signed 64-bit number so that negative values keep their sign: -1 of 32 bits
    // becomes 64 one bits, which Take's conversion to std::int64_t turns back into -1.
    template <typename T> std::uint64_t Whole(T v)
    {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    // The bits are kept, not the value converted, so the sign of a zero and the fraction come back
    // unchanged from Take's bit_cast.
    std::uint64_t Real(double v)
    {
        return std::bit_cast<std::uint64_t>(v);
    }

    // Every column's number at its place, in one straight run with no branch on the column.
    void Fill(const TReading& r, TObservation::TRawRow& row)
    {
        auto at = [&row](TId id) -> std::uint64_t& { return row[static_cast<std::size_t>(id)]; };
        at(TId::Step) = Whole(r.Step);
        at(TId::StepCount) = Whole(r.World.StepCount);
        at(TId::AvgAge) = Whole(r.Age);
        at(TId::AvgHealth) = Whole(r.Health);
        // Worked out from the averages already rounded, so the row's level agrees with the two
        // averages beside it.
        at(TId::LifeLevel) = Whole(Flitters::LifeLevel({ r.Age, r.Health }));
        at(TId::MinHealth) = Whole(r.MinHealth);
        at(TId::MaxHealth) = Whole(r.MaxHealth);
        at(TId::MinAge) = Whole(r.MinAge);
        at(TId::MaxAge) = Whole(r.MaxAge);
        at(TId::MeanStrength) = Real(r.Strength.Mean);
        at(TId::SdStrength) = Real(r.Strength.Sd);
        at(TId::MeanFoodPull) = Real(r.FoodPull.Mean);
        at(TId::SdFoodPull) = Real(r.FoodPull.Sd);
        at(TId::MeanCentrePull) = Real(r.CentrePull.Mean);
        at(TId::SdCentrePull) = Real(r.CentrePull.Sd);
        at(TId::FoodCentreX) = Whole(r.World.FoodCentre.X);
        at(TId::FoodCentreY) = Whole(r.World.FoodCentre.Y);
        at(TId::Births) = Whole(r.Events.Births);
        at(TId::Meals) = Whole(r.Events.Meals);
        at(TId::Contests) = Whole(r.Events.Contests);
        at(TId::Regrown) = Whole(r.Events.Regrown);
        at(TId::MeanGeneration) = Real(r.MeanGeneration);
        at(TId::MaxGeneration) = Whole(r.MaxGeneration);
    }

    // Matches the exact name. The pointer is into the constant table, so it stays good for the
    // whole run; nullptr means that no column has the name.
    const TColumn* Find(std::string_view name)
    {
        for (const TColumn& column : Known)
            if (column.Info.Name == name)
                return &column;
        return nullptr;
    }

    // 2^-k scales every value of a population of n so that a sum of n of them, or of n squares
    // of differences of two of them, stays finite.
    int SumScale(std::size_t n)
    {
        // n is below 2^bit_width(n), so the scaled sum stays below half the double's range. For n
        // = 1000 the width is 10 and the scale 2^-11, and a thousand values under 2^1024 add to
        // less than 2^1023.
        return static_cast<int>(std::bit_width(n)) + 1;
    }
    int SquareScale(std::size_t n)
    {
        // A difference of two doubles is under 2^1025, so n squares scaled by 2^-k stay under
        // 2^(2050 + bits - 2k). For n = 1000, bits is 10 and k = 1036 / 2 + 1 = 519, which leaves
        // 2^1022. With an odd bits the halving rounds down and the bound is 2^1023, still in
        // range.
        const int bits = static_cast<int>(std::bit_width(n));
        return (std::numeric_limits<double>::max_exponent + 2 + bits) / 2 + 1;
    }

    // A trait is the same when its bits are: one that only changed the sign of a zero changes
    // the text too.
    std::uint64_t Bits(double v)
    {
        return std::bit_cast<std::uint64_t>(v);
    }

} // namespace

// The plain walk, which has no limit on the numbers' size and which ExtremesOf falls back on. The
// population must not be empty, as the first flitter seeds the extremes.
TExtremes ExtremesOneByOne(std::span<const Flitters::TFlitter> population)
{
    TExtremes e;
    e.MinHealth = e.MaxHealth = population.front().Health;
    e.MinAge = e.MaxAge = population.front().Age;
    for (const auto& f : population) {
        e.MinHealth = std::min(e.MinHealth, f.Health);
        e.MaxHealth = std::max(e.MaxHealth, f.Health);
        e.MinAge = std::min(e.MinAge, f.Age);
        e.MaxAge = std::max(e.MaxAge, f.Age);
        e.Healths += f.Health;
        e.Ages += f.Age;
    }
    return e;
}

namespace {

#if defined(__SSE2__)
    // Health and age from &Health of flitter i, then from flitter j: four lanes of 32 bits.
    [[gnu::always_inline]] inline __m128i HealthAndAge(
        std::span<const Flitters::TFlitter> population, std::size_t i, std::size_t j)
    {
        using Flitters::TFlitter;
        // Eight bytes are loaded from Health on, so Age has to be the four bytes right after it.
        static_assert(offsetof(TFlitter, Age) == offsetof(TFlitter, Health) + 4);
        const auto* const first
            = reinterpret_cast<const char*>(&population[i]) + offsetof(TFlitter, Health);
        const auto* const second
            = reinterpret_cast<const char*>(&population[j]) + offsetof(TFlitter, Health);
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
        // The casts to double and back change no bits; they are there because the load into a
        // register's upper half is defined for doubles. It needs no alignment. The lanes end up as
        // health i, age i, health j, age j.
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(second)));
    }

    // The usual flitters, whose health and age fit in 16 bits, four at a time: their numbers
    // packed with saturation into eight 16-bit lanes and set against the lowest and highest so
    // far by SSE2's 16-bit min and max, the sums in 32-bit lanes, which at most 2^16 such
    // numbers cannot pass. False, e untouched, for more flitters or for an extreme at a 16-bit
    // limit, where a number may have saturated.
    [[gnu::always_inline]] inline bool ExtremesIn16(
        std::span<const Flitters::TFlitter> population, TExtremes& e)
    {
        const std::size_t n = population.size();
        // 65536 numbers of at most 32767 add to 2147418112, just under the 2147483647 a 32-bit
        // lane can hold.
        if (n > (std::size_t { 1 } << 16))
            return false;
        // Seeds both extremes with the first and the last flitter, so the last needs no comparison
        // of its own when n is odd. An empty population would make n - 1 wrap round, so callers
        // must rule it out.
        const __m128i ends = HealthAndAge(population, 0, n - 1);
        __m128i lo = _mm_packs_epi32(ends, ends);
        __m128i hi = lo;
        __m128i sums = _mm_setzero_si128();
        std::size_t i = 0;
        // Written as i + 3 < n because n - 3 would wrap for fewer than three flitters. With n = 7
        // this loop takes flitters 0 to 3, the pair below takes 4 and 5, and the last step adds 6.
        for (; i + 3 < n; i += 4) {
            const __m128i a = HealthAndAge(population, i, i + 1);
            const __m128i b = HealthAndAge(population, i + 2, i + 3);
            sums = _mm_add_epi32(sums, _mm_add_epi32(a, b));
            const __m128i packed = _mm_packs_epi32(a, b);
            lo = _mm_min_epi16(lo, packed);
            hi = _mm_max_epi16(hi, packed);
        }
        if (i + 1 < n) {
            const __m128i a = HealthAndAge(population, i, i + 1);
            sums = _mm_add_epi32(sums, a);
            // Packing the same pair twice just fills the spare lanes; repeats do not alter a
            // minimum or maximum. The sums above take it once.
            const __m128i packed = _mm_packs_epi32(a, a);
            lo = _mm_min_epi16(lo, packed);
            hi = _mm_max_epi16(hi, packed);
            i += 2;
        }
        // The odd last flitter was loaded into both halves, so the upper one is replaced by zeros
        // to count it once. Its extremes are already in, through the seed.
        if (i < n)
            sums = _mm_add_epi32(
                sums, _mm_unpacklo_epi64(HealthAndAge(population, i, i), _mm_setzero_si128()));
        // Lanes of 16 bits alternate health and age: the four pairs into the first.
        constexpr int halves = _MM_SHUFFLE(1, 0, 3, 2);
        // The shuffles move 32-bit lanes, each a whole health and age pair, so healths meet
        // healths and ages meet ages. After the two folds the lowest lane holds the result of all
        // four pairs.
        constexpr int neighbours = _MM_SHUFFLE(2, 3, 0, 1);
        lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, halves));
        lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, neighbours));
        hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, halves));
        hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, neighbours));
        const auto least = static_cast<std::uint32_t>(_mm_cvtsi128_si32(lo));
        const auto most = static_cast<std::uint32_t>(_mm_cvtsi128_si32(hi));
        // The narrowing to 16 bits signed restores the sign: 0xfff6 in the low half is a health of
        // -10.
        const auto minHealth = static_cast<std::int16_t>(least & 0xffffu);
        const auto minAge = static_cast<std::int16_t>(least >> 16);
        const auto maxHealth = static_cast<std::int16_t>(most & 0xffffu);
        const auto maxAge = static_cast<std::int16_t>(most >> 16);
        constexpr std::int16_t low16 = std::numeric_limits<std::int16_t>::min();
        constexpr std::int16_t high16 = std::numeric_limits<std::int16_t>::max();
        // A health of 40000 was packed as 32767, which cannot be told from a real 32767, so both
        // go to the plain walk. Sums from such a walk may have wrapped and are dropped along with
        // it.
        if (minHealth == low16 || minAge == low16 || maxHealth == high16 || maxAge == high16)
            return false;
        // Adding the upper half to the lower leaves all healths in lane 0 and all ages in lane 1.
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, halves));
        e.MinHealth = minHealth;
        e.MinAge = minAge;
        e.MaxHealth = maxHealth;
        e.MaxAge = maxAge;
        e.Healths = _mm_cvtsi128_si32(sums);
        e.Ages = _mm_cvtsi128_si32(_mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 1, 1, 1)));
        return true;
    }

    [[gnu::always_inline]] inline TExtremes ExtremesOf(
        std::span<const Flitters::TFlitter> population)
    {
        // The rest, many flitters or numbers past 16 bits, in a plain walk: the step that
        // made so large a world costs far more than walking it.
        TExtremes e;
        if (ExtremesIn16(population, e))
            return e;
        return ExtremesOneByOne(population);
    }
#else
    TExtremes ExtremesOf(std::span<const Flitters::TFlitter> population)
    {
        return ExtremesOneByOne(population);
    }
#endif

} // namespace

// As for ExtremesOf, the population must hold at least one flitter.
TExtremes Extremes(std::span<const Flitters::TFlitter> population)
{
    return ExtremesOf(population);
}

// While every partial sum stays below 2^53 the double sums are exact, the same as the whole
// numbers': those are summed, which goes several at a time.
void Generations(
    const std::vector<Flitters::TIndividual>& individuals, double& mean, std::uint64_t& highest)
{
    // The individuals must not be empty, since their number divides below. The whole-number sum
    // may wrap for huge generations; it is used only once the test on the highest has shown that
    // it cannot have.
    std::uint64_t sum = 0, most = 0;
#pragma GCC unroll 4
    for (const auto& who : individuals) {
        sum += who.Generation;
        most = std::max(most, who.Generation);
    }
    highest = most;
    const auto count = static_cast<double>(individuals.size());
    // If the highest is below 2^53 / n, n of them add to less than 2^53. For 1000 individuals the
    // highest must be below 9007199254740.
    if (most < (std::uint64_t { 1 } << 53) / individuals.size()) {
        mean = static_cast<double>(sum) / count;
        return;
    }
    // Past that bound the additions round, so the order of the individuals can affect the last
    // bits of the mean.
    double exact = 0.0;
    for (const auto& who : individuals)
        exact += static_cast<double>(who.Generation);
    mean = exact / count;
}

// Mean and population standard deviation (divided by n, not n - 1) of one trait, in two walks: the
// deviations need the finished mean. An empty population gives a default TTraitStats.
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
    // A trait that is itself infinite or not a number also comes here, and its mean stays
    // non-finite after the scaling.
    if (!std::isfinite(stats.Mean)) {
        // The sum passed the largest double: the same sum over the traits scaled down by a
        // power of two, which is exact, and the mean scaled back up.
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
    if (std::isfinite(squares)) {
        stats.Sd = std::sqrt(squares / count);
        return stats;
    }
    // The same for the squared deviations, scaled down far enough for their squares.
    const int k = SquareScale(n);
    // The mean is scaled by the same power as the traits, so each difference is the true one times
    // 2^-k. The root undoes the squaring, and a single 2^k restores the result. Two traits of
    // 1e200 and -1e200 have squares past the largest double; with k = 515 they become about
    // 9.3e44, and the deviation comes back as 1e200.
    const double mean = std::ldexp(stats.Mean, -k);
    squares = 0.0;
    for (const auto& f : population) {
        const double d = std::ldexp(f.*trait, -k) - mean;
        squares += d * d;
    }
    stats.Sd = std::ldexp(std::sqrt(squares / count), k);
    return stats;
}

// Each name has to be one of Known's, or a TObservation made from this list throws.
const std::vector<std::string>& TObservation::DefaultColumns()
{
    static const std::vector<std::string> columns { "step", "step_count", "avg_age", "avg_health",
        "life_level" };
    return columns;
}

std::span<const TColumnInfo> TObservation::Catalogue()
{
    // The infos are copied out of Known because a span needs them side by side, without the ids
    // and needs between. The copy is made once, at the first call, and the spans handed out refer
    // to it.
    static const std::vector<TColumnInfo> catalogue = [] {
        std::vector<TColumnInfo> infos;
        for (const TColumn& column : Known)
            infos.push_back(column.Info);
        return infos;
    }();
    return catalogue;
}

bool TObservation::Knows(const std::string& name)
{
    return Find(name) != nullptr;
}

// Reads keeps the order of the names, and a name given twice is read twice: step, avg_age, avg_age
// gives places 0, 2, 2. Needs gathers the groups of all of them, so a group shared by several
// columns is worked out once a row. An unknown name throws std::invalid_argument.
TObservation::TObservation(const std::vector<std::string>& columns) : Columns(columns)
{
    for (const std::string& name : Columns) {
        const TColumn* column = Find(name);
        if (!column)
            throw std::invalid_argument("no column is called \"" + name + "\"");
        Reads.push_back(static_cast<std::uint8_t>(column->Id));
        Needs |= column->Needs;
    }
}

// Gives for each trait what TraitStats would, by the same additions in the same order. A change to
// the arithmetic in one has to be made in the other as well.
TAllTraitStats TraitStatsOfAll(const Flitters::TWorld& world)
{
    const auto& population = world.Population;
    TAllTraitStats all;
    if (population.empty())
        return all;
    // The three sums side by side in one walk over the flitters (each still in index order) and
    // the squared deviations in a second; a trait whose sums pass the largest double is left to
    // TraitStats, which scales.
    const double count = static_cast<double>(population.size());
    double strength = 0.0, foodPull = 0.0, centrePull = 0.0;
#if defined(__SSE2__)
    // Strength and centre pull lie side by side: their sums, and their squared deviations, in
    // the two lanes of one register, each lane the same additions in the same order.
    static_assert(offsetof(Flitters::TFlitter, CentrePull)
        == offsetof(Flitters::TFlitter, Strength) + sizeof(double));
    const auto pair = [](const Flitters::TFlitter& f) { return _mm_loadu_pd(&f.Strength); };
    __m128d sums = _mm_setzero_pd();
#pragma GCC unroll 4
    for (const auto& f : population) {
        sums = _mm_add_pd(sums, pair(f));
        foodPull += f.FoodPull;
    }
    all.FoodPull.Mean = foodPull / count;
    const __m128d means = _mm_div_pd(sums, _mm_set1_pd(count));
    all.Strength.Mean = _mm_cvtsd_f64(means);
    all.CentrePull.Mean = _mm_cvtsd_f64(_mm_unpackhi_pd(means, means));
    __m128d squared = _mm_setzero_pd();
    // From here foodPull gathers squared deviations; its sum has already gone into the mean.
    foodPull = 0.0;
#pragma GCC unroll 4
    for (const auto& f : population) {
        const __m128d d = _mm_sub_pd(pair(f), means);
        squared = _mm_add_pd(squared, _mm_mul_pd(d, d));
        const double p = f.FoodPull - all.FoodPull.Mean;
        foodPull += p * p;
    }
    strength = _mm_cvtsd_f64(squared);
    centrePull = _mm_cvtsd_f64(_mm_unpackhi_pd(squared, squared));
#else
    for (const auto& f : population) {
        strength += f.Strength;
        foodPull += f.FoodPull;
        centrePull += f.CentrePull;
    }
    all.Strength.Mean = strength / count;
    all.FoodPull.Mean = foodPull / count;
    all.CentrePull.Mean = centrePull / count;
    // The three sums start again, now for the squared deviations.
    strength = foodPull = centrePull = 0.0;
    for (const auto& f : population) {
        const double s = f.Strength - all.Strength.Mean;
        const double p = f.FoodPull - all.FoodPull.Mean;
        const double c = f.CentrePull - all.CentrePull.Mean;
        strength += s * s;
        foodPull += p * p;
        centrePull += c * c;
    }
#endif
    using Flitters::TFlitter;
    // Settles one trait at a time, so one that overflowed is walked again by TraitStats while the
    // others keep the results of the shared walks.
    const auto finish = [&](TTraitStats& stats, double squares, double TFlitter::*trait) {
        if (std::isfinite(stats.Mean) && std::isfinite(squares))
            stats.Sd = std::sqrt(squares / count);
        else
            stats = TraitStats(world, trait);
    };
    finish(all.Strength, strength, &TFlitter::Strength);
    finish(all.FoodPull, foodPull, &TFlitter::FoodPull);
    finish(all.CentrePull, centrePull, &TFlitter::CentrePull);
    return all;
}

// Puts the statistics into the members TakeRaw copies from, where they stay for later rows until
// worked out anew.
void TObservation::AllTraitStats(const Flitters::TWorld& world)
{
    const TAllTraitStats all = TraitStatsOfAll(world);
    Strength = all.Strength;
    FoodPull = all.FoodPull;
    CentrePull = all.CentrePull;
}

// For a reading that does not follow on from the last. SeenTraits holds three numbers a flitter,
// so flitter 2's are at 6, 7 and 8; when all their bits match, the statistics in the members still
// hold and are left alone.
void TObservation::ReadTraits(const Flitters::TWorld& world)
{
    using Flitters::TFlitter;
    const auto& population = world.Population;
    // The sizes are compared first so that the walk below stays within SeenTraits. An empty copy
    // counts as different, which is how TakeRaw marks it as out of date.
    bool same = SeenTraits.size() == 3 * population.size() && !SeenTraits.empty();
    if (same) {
        // Every trait's bits against the ones seen, without a branch a trait: most rows find
        // them all the same.
        std::uint64_t differ = 0;
        for (std::size_t i = 0; i < population.size(); ++i) {
            const TFlitter& f = population[i];
            differ |= (Bits(SeenTraits[3 * i]) ^ Bits(f.Strength))
                | (Bits(SeenTraits[3 * i + 1]) ^ Bits(f.FoodPull))
                | (Bits(SeenTraits[3 * i + 2]) ^ Bits(f.CentrePull));
        }
        same = differ == 0;
    }
    if (!same) {
        SeenTraits.resize(3 * population.size());
        for (std::size_t i = 0; i < population.size(); ++i) {
            const TFlitter& f = population[i];
            SeenTraits[3 * i] = f.Strength;
            SeenTraits[3 * i + 1] = f.FoodPull;
            SeenTraits[3 * i + 2] = f.CentrePull;
        }
        AllTraitStats(world);
    }
}

// Groups outside Needs are not worked out, yet Fill still writes their places, so a raw row's
// numbers are to be relied on just for the columns asked for.
void TObservation::TakeRaw(const Flitters::TWorld& world, std::uint64_t step, TRawRow& row)
{
    TReading reading { world, step };
    const auto& population = world.Population;
    // Also yields the averages, so they are not worked out again when both groups are needed.
    // ExtremesOf cannot take an empty population; with averages asked for, that case goes to the
    // branch below.
    if ((Needs & NeedsExtremes) && !population.empty()) {
        // The sums of the averages in the same walk as the extremes: what Flitters::Averages
        // adds up and rounds, without a second walk.
        const TExtremes extremes = ExtremesOf(population);
        reading.MinHealth = extremes.MinHealth;
        reading.MaxHealth = extremes.MaxHealth;
        reading.MinAge = extremes.MinAge;
        reading.MaxAge = extremes.MaxAge;
        const auto count = static_cast<std::int64_t>(population.size());
        reading.Age = static_cast<std::int32_t>(Flitters::RoundHalfEven(extremes.Ages, count));
        reading.Health
            = static_cast<std::int32_t>(Flitters::RoundHalfEven(extremes.Healths, count));
    } else if (Needs & NeedsAverages) {
        const Flitters::TAverages averages = Flitters::Averages(world);
        reading.Age = averages.Age;
        reading.Health = averages.Health;
    }
    // Tells whether the kept statistics still belong to this world. The address alone would not
    // do, as another world can come to lie at the same place, so Elapsed and the number of
    // flitters must match too. A second reading with StepsSince still at the 0 set below counts as
    // not chained and goes through ReadTraits.
    const bool chained = Chained && StepsSince != 0 && &world == SeenWorld
        && world.Elapsed == SeenElapsed && population.size() == SeenCount;
    // Skipping this rests on traits and generations changing only with a birth. Code that altered
    // either without setting Born would leave old statistics in the rows that follow.
    if (!chained || Born) {
        const bool traits = (Needs & (NeedsStrength | NeedsFoodPull | NeedsCentrePull)) != 0;
        if (traits && chained) {
            // A birth changed the traits: the statistics anew, and nothing kept to compare with.
            SeenTraits.clear();
            // With the copy cleared, the next ReadTraits finds no match and works the statistics
            // out again, instead of comparing with traits from before the birth.
            AllTraitStats(world);
        } else if (traits) {
            ReadTraits(world);
        }
        // Set to 0 first, so that no individuals, or generations not asked for, leave 0 and not
        // the numbers of an earlier world. The test for none also keeps Generations from dividing
        // by zero.
        MeanGeneration = 0.0;
        MaxGeneration = 0;
        if ((Needs & NeedsGenerations) && !world.Individuals.empty())
            Generations(world.Individuals, MeanGeneration, MaxGeneration);
    }
    // Noted for the next reading. This has to come after chained is worked out, which compares
    // with the previous reading's values.
    Chained = true;
    Born = false;
    SeenWorld = &world;
    SeenElapsed = world.Elapsed;
    SeenCount = population.size();
    StepsSince = 0;
    reading.Strength = Strength;
    reading.FoodPull = FoodPull;
    reading.CentrePull = CentrePull;
    reading.MeanGeneration = MeanGeneration;
    reading.MaxGeneration = MaxGeneration;
    // Copied before the clearing, so an event counted since the last row goes into this one and
    // not into the next.
    reading.Events = Events;
    Events = {};
    Fill(reading, row);
}

// The whole raw row is made first, then one value for each asked column, in the order asked. The
// vector is resized and overwritten, so a caller can pass the same one for each row.
void TObservation::Take(
    const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values)
{
    TRawRow row;
    TakeRaw(world, step, row);
    values.resize(Reads.size());
    for (std::size_t i = 0; i < Reads.size(); ++i) {
        const std::uint64_t bits = row[Reads[i]];
        if (IsReal(Reads[i]))
            values[i] = std::bit_cast<double>(bits);
        else
            values[i] = static_cast<std::int64_t>(bits);
    }
}

} // namespace Engine
