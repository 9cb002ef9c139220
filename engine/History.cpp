/*
 * Keeps a run's rows in two tiers and answers questions over both. Add fills a ring of single
 * steps and, once it is full, hands the oldest row to Fold, which puts it into the newest bucket
 * or makes room for another. Span, Find, Sample and MovingSums share one index: buckets first,
 * then the ring from its oldest step. This works because steps arrive without gaps, so a step's
 * place follows from arithmetic alone. Buckets hold sums and counts, and means are divided out
 * only on reading, so merging needs no averaging of averages.
 */
#include "History.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Engine {

namespace {

    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    // The span of one column of a bucket.
    THistorySpan MakeSpan(std::uint64_t first, std::uint64_t steps, double min, double max,
        double sum, std::uint64_t numbers)
    {
        // The NaN mean is what Sample tests to give the stretch no weight; the sum stays 0 so
        // running totals are not spoilt.
        if (numbers == 0)
            return { first, first + steps - 1, NaN, NaN, NaN, 0.0 };
        return { first, first + steps - 1, min, max, sum / double(numbers), sum };
    }

} // namespace

void THistory::TBucket::Take(const THistoryRow& row)
{
    for (std::size_t c = 0; c < HistoryColumns; ++c) {
        const double v = row[c];
        if (std::isnan(v))
            continue;
        // Min and Max start at zero, so the first number has to replace them; otherwise a column
        // of values above 0 would show a lowest of 0.
        if (Numbers[c] == 0) {
            Min[c] = Max[c] = v;
        } else {
            Min[c] = std::min(Min[c], v);
            Max[c] = std::max(Max[c], v);
        }
        Sum[c] += v;
        ++Numbers[c];
    }
    // Counted even when values were NaN, because First + Steps - 1 must still give the bucket's
    // last step.
    ++Steps;
}

// First stays as it is, so later has to be the bucket that directly follows this one.
void THistory::TBucket::Merge(const TBucket& later)
{
    for (std::size_t c = 0; c < HistoryColumns; ++c) {
        if (later.Numbers[c] == 0)
            continue;
        if (Numbers[c] == 0) {
            Min[c] = later.Min[c];
            Max[c] = later.Max[c];
        } else {
            Min[c] = std::min(Min[c], later.Min[c]);
            Max[c] = std::max(Max[c], later.Max[c]);
        }
        Sum[c] += later.Sum[c];
        Numbers[c] += later.Numbers[c];
    }
    Steps += later.Steps;
}

THistory::THistory(std::size_t exactLimit, std::size_t bucketLimit)
    : ExactLimit(exactLimit), BucketLimit(bucketLimit)
{
    if (exactLimit < 1)
        throw std::invalid_argument("a history keeps at least one step one by one");
    // Fold merges buckets 2i and 2i + 1, so an odd limit would leave the last one without a
    // partner.
    if (bucketLimit < 2 || bucketLimit % 2 != 0)
        throw std::invalid_argument("a history's bucket limit is even and at least 2");
}

void THistory::Clear()
{
    Buckets.clear();
    BucketSteps = 0;
    Width = 1;
    Exact.clear();
    ExactStart = 0;
    ExactFirst = 0;
}

std::uint64_t THistory::FirstStep() const
{
    if (!Buckets.empty())
        return Buckets.front().First;
    return ExactFirst;
}

std::uint64_t THistory::LastStep() const
{
    if (!Exact.empty())
        return ExactFirst + Exact.size() - 1;
    // Reached only when nothing is kept, as the ring empties only in Clear; 0 - 1 then wraps to
    // the largest value, so test Empty first.
    return ExactFirst - 1;
}

void THistory::Add(std::uint64_t step, const THistoryRow& row)
{
    if (Empty()) {
        ExactFirst = step;
        Exact.push_back(row);
        return;
    }
    if (step != LastStep() + 1)
        throw std::invalid_argument("a history takes its steps one after another");
    if (Exact.size() < ExactLimit) {
        Exact.push_back(row);
        return;
    }
    // The oldest single step goes into the buckets; the new one takes its place in the ring.
    Fold(ExactFirst, Exact[ExactStart]);
    // With ExactLimit 3 and steps 5, 6, 7 held from place 0, adding 8 folds 5, writes 8 at place 0
    // and moves ExactStart to 1 and ExactFirst to 6.
    Exact[ExactStart] = row;
    ExactStart = (ExactStart + 1) % ExactLimit;
    ++ExactFirst;
}

void THistory::Fold(std::uint64_t step, const THistoryRow& row)
{
    if (Buckets.empty() || Buckets.back().Steps == Width) {
        if (Buckets.size() == BucketLimit) {
            // Every bucket is full: merged pairwise they are full at twice the width.
            for (std::size_t i = 0; i < BucketLimit / 2; ++i) {
                // Merging in place is sound because i never passes 2i: no bucket is overwritten
                // before it has been read.
                Buckets[i] = Buckets[2 * i];
                Buckets[i].Merge(Buckets[2 * i + 1]);
            }
            Buckets.resize(BucketLimit / 2);
            Width *= 2;
        }
        // After a merge the last bucket is already full at the new width, so the row opens
        // another. With a limit of 4 and steps 1 to 4 in buckets, step 5 leaves 1-2, 3-4 and a new
        // bucket starting at 5.
        if (Buckets.empty() || Buckets.back().Steps == Width) {
            Buckets.emplace_back();
            Buckets.back().First = step;
        }
    }
    Buckets.back().Take(row);
    ++BucketSteps;
}

// The index is not checked and must be below Count().
THistorySpan THistory::Span(std::size_t index, THistoryColumn column) const
{
    const std::size_t c = Place(column);
    if (index < Buckets.size()) {
        const TBucket& b = Buckets[index];
        return MakeSpan(b.First, b.Steps, b.Min[c], b.Max[c], b.Sum[c], b.Numbers[c]);
    }
    const std::size_t i = index - Buckets.size();
    const double v = ExactAt(i)[c];
    const std::uint64_t step = ExactFirst + i;
    return { step, step, v, v, v, std::isnan(v) ? 0.0 : v };
}

std::size_t THistory::Find(std::uint64_t step) const
{
    if (Empty() || step > LastStep())
        return Count();
    if (step <= FirstStep())
        return 0;
    // ExactFirst is the step right after the last bucket's. Below it, with Width 2 and a first
    // step of 1, step 4 gives (4 - 1) / 2 = 1, the bucket of steps 3 and 4.
    if (step >= ExactFirst)
        return Buckets.size() + std::size_t(step - ExactFirst);
    // Every bucket but the last holds Width steps.
    return std::min(Buckets.size() - 1, std::size_t((step - FirstStep()) / Width));
}

std::vector<THistorySpan> THistory::Sample(
    THistoryColumn column, std::uint64_t from, std::uint64_t to, std::size_t columns) const
{
    std::vector<THistorySpan> parts;
    if (Empty() || columns == 0 || from > to)
        return parts;
    from = std::max(from, FirstStep());
    to = std::min(to, LastStep());
    if (from > to)
        return parts;
    const double length = double(to - from + 1);
    // For steps 1 to 10 in 5 parts, step 3 gives 2 * 5 / 10 = 1 and step 10 gives part 4. The cap
    // keeps rounding from yielding a part past the last.
    const auto partOf = [&](std::uint64_t step) {
        return std::min(columns - 1, std::size_t(double(step - from) * double(columns) / length));
    };
    const std::size_t c = Place(column);
    std::size_t part = columns; // none yet
    THistorySpan merged;
    double sum = 0.0;
    std::uint64_t numbers = 0;
    const auto close = [&] {
        if (part == columns)
            return;
        merged.Mean = numbers ? sum / double(numbers) : NaN;
        merged.Total = sum;
        if (!numbers)
            merged.Min = merged.Max = NaN;
        parts.push_back(merged);
    };
    // The first bucket may begin before from; it is merged whole, and First then lies before from
    // too.
    for (std::size_t i = Find(from); i < Count(); ++i) {
        const THistorySpan s = Span(i, column);
        // A bucket that reaches past to is left out whole, not cut.
        if (s.Last > to)
            break;
        // A bucket's weight: the steps whose values it holds.
        std::uint64_t n = 0;
        if (!std::isnan(s.Mean))
            n = i < Buckets.size() ? Buckets[i].Numbers[c] : 1;
        // Last only grows with i, so parts come in order and each can be closed as soon as the
        // next begins.
        const std::size_t p = partOf(s.Last);
        if (p != part) {
            close();
            part = p;
            merged = s;
            sum = 0.0;
            numbers = 0;
            merged.Min = std::numeric_limits<double>::infinity();
            merged.Max = -std::numeric_limits<double>::infinity();
        }
        merged.Last = s.Last;
        if (n) {
            merged.Min = std::min(merged.Min, s.Min);
            merged.Max = std::max(merged.Max, s.Max);
            // Adding totals weights the mean: four numbers totalling 8 and a single 7 give 15 / 5
            // = 3, not the 4.5 midway between 2 and 7.
            sum += s.Total;
            numbers += n;
        }
    }
    // The loop closes a part only when another starts, so the last is still open here.
    close();
    return parts;
}

std::vector<double> THistory::MovingSums(THistoryColumn column,
    const std::vector<std::uint64_t>& ends, std::uint64_t width) const
{
    std::vector<double> sums(ends.size(), 0.0);
    if (Empty() || width == 0)
        return sums;
    // Totals up to and including each stretch, NaN counted as nothing.
    std::vector<double> before(Count() + 1, 0.0);
    for (std::size_t i = 0; i < Count(); ++i)
        before[i + 1] = before[i] + Span(i, column).Total;
    // The total of every step up to and including step, a bucket counted in proportion.
    const auto upTo = [&](std::uint64_t step) {
        if (step < FirstStep())
            return 0.0;
        const std::size_t i = Find(step);
        if (i == Count())
            return before[Count()];
        const THistorySpan s = Span(i, column);
        // For a bucket of steps 5 to 8, step 6 takes 2 / 4 of its total; a single step always
        // takes all of its own.
        const double share = double(step - s.First + 1) / double(s.Steps());
        return before[i] + (before[i + 1] - before[i]) * share;
    };
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const std::uint64_t end = ends[k];
        // Width 4 ending at step 10 is upTo(10) - upTo(6), steps 7 to 10. The test keeps the
        // unsigned difference from wrapping when the window reaches back before step 0.
        const double start = end >= width ? upTo(end - width) : 0.0;
        sums[k] = upTo(end) - start;
    }
    return sums;
}

std::size_t THistory::CapacityBytes() const
{
    return sizeof(*this) + ExactLimit * sizeof(THistoryRow) + BucketLimit * sizeof(TBucket);
}

} // namespace Engine
