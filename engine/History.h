// THistory: what a run reported at every step, kept in bounded memory however long the run.
// The latest steps are kept one by one; older ones are folded into buckets of equal width that
// keep each column's lowest, highest and mean value. When the buckets would pass their limit,
// neighbours are merged pairwise and the width doubles, so the whole run keeps its shape in a
// fixed number of buckets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {

// The numbers a step reports to the history, by place in a row.
enum class THistoryColumn : std::uint8_t {
    AvgAge,
    AvgHealth,
    LifeLevel,
    BestAge,
    BestHealth,
    BestLifeLevel,
    MeanStrength,
    SdStrength,
    MeanFoodPull,
    SdFoodPull,
    MeanCentrePull,
    SdCentrePull,
    Births,
    Meals,
    Contests,
    MeanGeneration, // not a number (NaN) while the world has no individuals
};
constexpr std::size_t HistoryColumns = 16;
using THistoryRow = std::array<double, HistoryColumns>;

constexpr std::size_t Place(THistoryColumn column)
{
    return static_cast<std::size_t>(column);
}

// One column over a stretch of steps First to Last: one step (all three the same) or more.
// A NaN value in a step is left out of the stretch's numbers; a stretch of nothing but NaN
// has NaN for all three and a Total of 0.
struct THistorySpan {
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    double Min = 0.0;
    double Max = 0.0;
    double Mean = 0.0;
    double Total = 0.0; // of the values that are numbers
    std::uint64_t Steps() const { return Last - First + 1; }
    friend bool operator==(const THistorySpan&, const THistorySpan&) = default;
};

class THistory {
public:
    // About 1.3 MB of single steps and 1.6 MB of buckets.
    static constexpr std::size_t DefaultExactLimit = 10000;
    static constexpr std::size_t DefaultBucketLimit = 4096;

    // exactLimit steps are kept one by one (at least 1); at most bucketLimit buckets beyond
    // them (even, at least 2). Throws std::invalid_argument otherwise.
    explicit THistory(std::size_t exactLimit = DefaultExactLimit,
        std::size_t bucketLimit = DefaultBucketLimit);

    void Clear();
    // The row of one step. The first step after Clear may be any; each later one must be the
    // one after the last (std::invalid_argument otherwise, and nothing is kept).
    void Add(std::uint64_t step, const THistoryRow& row);

    bool Empty() const { return Count() == 0; }
    std::uint64_t FirstStep() const;
    std::uint64_t LastStep() const;
    // Steps in the buckets and one by one.
    std::uint64_t StepCount() const { return BucketSteps + Exact.size(); }

    // The stretches kept, oldest first: the buckets, then the single steps.
    std::size_t Count() const { return Buckets.size() + Exact.size(); }
    THistorySpan Span(std::size_t index, THistoryColumn column) const;
    // Steps in every bucket but the newest, which may hold fewer (1 before any is made).
    std::uint64_t BucketWidth() const { return Width; }
    std::size_t BucketCount() const { return Buckets.size(); }

    // The index of the first stretch that ends at step or later (Count() if none does).
    std::size_t Find(std::uint64_t step) const;

    // The column over from..to (clamped to what is kept) in at most `columns` equal parts:
    // each part merges the stretches that end within it (lowest of the lows, highest of the
    // highs, mean weighted by steps). Parts that no stretch ends in are left out.
    std::vector<THistorySpan> Sample(
        THistoryColumn column, std::uint64_t from, std::uint64_t to, std::size_t columns) const;

    // The sum of the column over the `width` steps that end at each of ends (ascending), a
    // bucket that lies partly in them counted in proportion: a moving sum of a per-step count.
    // Steps before the first kept one count as nothing.
    std::vector<double> MovingSums(THistoryColumn column, const std::vector<std::uint64_t>& ends,
        std::uint64_t width) const;

    // Bytes the history holds at most, whatever the run's length.
    std::size_t CapacityBytes() const;

private:
    struct TBucket {
        std::uint64_t First = 0;
        std::uint64_t Steps = 0;
        THistoryRow Min {}, Max {}, Sum {};
        std::array<std::uint64_t, HistoryColumns> Numbers {}; // steps that were not NaN
        void Take(const THistoryRow& row);
        void Merge(const TBucket& later);
    };
    const THistoryRow& ExactAt(std::size_t i) const { return Exact[(ExactStart + i) % ExactLimit]; }
    void Fold(std::uint64_t step, const THistoryRow& row);

    std::size_t ExactLimit;
    std::size_t BucketLimit;
    std::vector<TBucket> Buckets;
    std::uint64_t BucketSteps = 0;
    std::uint64_t Width = 1;
    // A ring of the latest steps, the oldest at ExactStart.
    std::vector<THistoryRow> Exact;
    std::size_t ExactStart = 0;
    std::uint64_t ExactFirst = 0;
};

} // namespace Engine
