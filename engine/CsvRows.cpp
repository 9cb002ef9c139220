#include "CsvRows.h"

#include "NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace Engine::Csv {

std::string Header(const std::vector<std::string>& columns, bool keyed, unsigned keys)
{
    std::string line;
    TRun names;
    names.Keyed = keys;
    if (keyed)
        for (const TKey& key : KeysOf(names)) {
            line += key.Name;
            line += ',';
        }
    for (const std::string& column : columns) {
        line += column;
        line += ',';
    }
    if (!line.empty())
        line.pop_back();
    line += '\n';
    return line;
}

void AppendKeys(std::string& out, const TRun& run)
{
    for (const TKey& key : KeysOf(run)) {
        if (key.Word)
            out += key.Word;
        else if (key.IsReal)
            AppendReal(out, key.Real);
        else
            AppendWhole(out, key.Value);
        out += ',';
    }
}

namespace {

    // The text of every whole number below 1000 with the comma after it, "0," to "999,": most
    // numbers of a row (ages, healths, places, counts of events) are copied from here.
    struct alignas(8) TShortWhole {
        char Text[4];
        std::uint8_t Size;
    };
    constexpr auto ShortWholes = [] {
        std::array<TShortWhole, 1000> wholes {};
        for (std::size_t u = 0; u < wholes.size(); ++u) {
            TShortWhole& w = wholes[u];
            const std::size_t digits = u < 10 ? 1 : u < 100 ? 2 : 3;
            for (std::size_t i = 0, rest = u; i < digits; ++i, rest /= 10)
                w.Text[digits - 1 - i] = static_cast<char>('0' + rest % 10);
            w.Text[digits] = ',';
            w.Size = static_cast<std::uint8_t>(digits + 1);
        }
        return wholes;
    }();

    // A whole number and the comma after it.
    [[gnu::always_inline]] inline char* WriteWholeField(char* end, std::uint64_t bits)
    {
        if (bits < ShortWholes.size()) {
            const TShortWhole& whole = ShortWholes[bits];
            std::memcpy(end, whole.Text, sizeof whole.Text);
            return end + whole.Size;
        }
        end = WriteWhole(end, static_cast<std::int64_t>(bits));
        *end++ = ',';
        return end;
    }

    // A value as a line writes it: whole or real, and its bits.
    struct TField {
        bool Real;
        std::uint64_t Bits;
    };

    // Keys, then the n values field(0), field(1), ...; a real that has the same bits as the one
    // last written in its column of `last` (when given, one per value) is copied from there
    // instead of written anew.
    template <typename TFieldOf>
    [[gnu::always_inline]] inline void AppendLine(std::string& out, std::string_view keys,
        std::size_t n, TFieldOf field, TRowWriter::TLastText* last)
    {
        if (!keys.empty())
            out += keys;
        // Rows are written every step: the numbers are put together on the stack and appended
        // in one piece (or a few, for a very long row), with no check for room a field.
        constexpr std::size_t fieldMost = MaxNumberChars + 1;
        char row[1024];
        char* end = row;
        for (std::size_t from = 0; from < n;) {
            const std::size_t to = std::min(n, from + sizeof row / fieldMost);
            if (from != 0) {
                out.append(row, static_cast<std::size_t>(end - row));
                end = row;
            }
            for (std::size_t i = from; i < to; ++i) {
                const TField value = field(i);
                if (!value.Real) {
                    end = WriteWholeField(end, value.Bits);
                    continue;
                }
                if (!last) {
                    end = WriteReal(end, std::bit_cast<double>(value.Bits));
                } else {
                    TRowWriter::TLastText& seen = last[i];
                    if (!seen.Size || seen.Bits != value.Bits) {
                        seen.Bits = value.Bits;
                        seen.Size = static_cast<std::uint8_t>(
                            WriteReal(seen.Text, std::bit_cast<double>(value.Bits)) - seen.Text);
                    }
                    // The whole kept text at once, a fixed size the row has room for; only its
                    // own part counts.
                    std::memcpy(end, seen.Text, sizeof seen.Text);
                    end += seen.Size;
                }
                *end++ = ',';
            }
            from = to;
        }
        // The comma after the last field (a key's, when there are no values) ends the line
        // instead.
        if (n != 0) {
            end[-1] = '\n';
            out.append(row, static_cast<std::size_t>(end - row));
            return;
        }
        if (!keys.empty() && out.back() == ',')
            out.back() = '\n';
        else
            out += '\n';
    }

    // The fields of typed values.
    auto FieldsOf(std::span<const TValue> values)
    {
        return [values](std::size_t i) {
            if (const auto* whole = std::get_if<std::int64_t>(&values[i]))
                return TField { false, static_cast<std::uint64_t>(*whole) };
            return TField { true, std::bit_cast<std::uint64_t>(std::get<double>(values[i])) };
        };
    }

} // namespace

void AppendRow(std::string& out, std::string_view keys, std::span<const TValue> values)
{
    AppendLine(out, keys, values.size(), FieldsOf(values), nullptr);
}

void TRowWriter::Append(std::string& out, std::string_view keys, std::span<const TValue> values)
{
    if (Last.size() != values.size())
        Last.assign(values.size(), {});
    AppendLine(out, keys, values.size(), FieldsOf(values), Last.data());
}

void TRowWriter::PlanFor(std::span<const std::uint8_t> places)
{
    constexpr std::size_t fieldMost = MaxNumberChars + 1;
    Planned.assign(places.begin(), places.end());
    Wholes.clear();
    Parts.clear();
    KeptBits.assign(places.size(), 0);
    KeptText.clear();
    for (std::size_t i = 0; i < places.size();) {
        if (!TObservation::IsSteady(places[i])) {
            Wholes.push_back(places[i++]);
            continue;
        }
        TPart part;
        part.Wholes = static_cast<std::uint32_t>(Wholes.size());
        part.From = static_cast<std::uint32_t>(i);
        while (i < places.size() && TObservation::IsSteady(places[i]))
            ++i;
        part.To = static_cast<std::uint32_t>(i);
        part.Text = static_cast<std::uint32_t>(KeptText.size());
        KeptText.resize(KeptText.size() + (i - part.From) * fieldMost);
        Parts.push_back(part);
    }
    TPart last;
    last.Wholes = static_cast<std::uint32_t>(Wholes.size());
    Parts.push_back(last);
    // Room for every field at its longest, and for what a writer may fill past the last one.
    Line.resize(places.size() * fieldMost + MaxNumberChars);
}

void TRowWriter::Append(std::string& out, std::string_view keys, const TObservation& observation,
    const TObservation::TRawRow& row)
{
    const std::span<const std::uint8_t> places = observation.Places();
    if (places.empty()) {
        AppendLine(out, keys, 0, FieldsOf({}), nullptr);
        return;
    }
    if (!std::ranges::equal(places, Planned))
        PlanFor(places);
    char* end = Line.data();
    const std::uint8_t* whole = Wholes.data();
    for (TPart& part : Parts) {
        // The columns that are not steady, all whole numbers, up to the run.
        for (const std::uint8_t* const wholesEnd = Wholes.data() + part.Wholes; whole != wholesEnd;
             ++whole)
            end = WriteWholeField(end, row[*whole]);
        if (part.From == part.To)
            break;
        // A run of steady columns: its kept text, commas and all, unless one of its values
        // changed; then the whole run anew.
        const std::uint8_t* const at = Planned.data() + part.From;
        std::uint64_t* const bits = KeptBits.data() + part.From;
        const std::size_t count = part.To - part.From;
        std::uint64_t differ = part.Size == 0 ? 1 : 0;
        for (std::size_t k = 0; k < count; ++k)
            differ |= bits[k] ^ row[at[k]];
        char* const text = KeptText.data() + part.Text;
        if (differ != 0) {
            char* t = text;
            for (std::size_t k = 0; k < count; ++k) {
                bits[k] = row[at[k]];
                t = TObservation::IsReal(at[k]) ? WriteReal(t, std::bit_cast<double>(bits[k]))
                                                : WriteWhole(t, static_cast<std::int64_t>(bits[k]));
                *t++ = ',';
            }
            part.Size = static_cast<std::uint32_t>(t - text);
        }
        std::memcpy(end, text, part.Size);
        end += part.Size;
    }
    // The comma after the last field ends the line instead.
    end[-1] = '\n';
    if (!keys.empty())
        out += keys;
    out.append(Line.data(), static_cast<std::size_t>(end - Line.data()));
}

const std::vector<std::string>& AgentColumns()
{
    static const std::vector<std::string> columns { "step", "flitter", "x", "y", "health", "age",
        "strength", "food_pull", "centre_pull", "id", "generation" };
    return columns;
}

std::size_t TAgentWriter::KeptBytes(std::size_t flitters)
{
    return flitters * sizeof(TTraitText);
}

void TAgentWriter::Append(std::string& out, std::string_view keys, const Flitters::TWorld& world,
    std::uint64_t step, const TRowPieces& pieces)
{
    const auto& population = world.Population;
    if (Kept.size() != population.size())
        Kept.assign(population.size(), {});
    // Rows are put together in a block of a few hundred and appended in one piece: a million
    // flitters' rows are written every step they are asked for.
    constexpr std::size_t wholes = 8; // step, flitter, x, y, health, age, id, generation
    const std::size_t rowMost = keys.size() + wholes * (MaxNumberChars + 1)
        + sizeof(TTraitText::Text) + 3 * (MaxNumberChars + 1);
    if (Block.size() < 2 * rowMost)
        Block.resize(std::max(AgentBlockBytes, 2 * rowMost));
    char* const block = Block.data();
    char* const blockEnd = block + Block.size();
    char lead[MaxNumberChars + 1];
    char* const leadEnd = WriteWhole(lead, static_cast<std::int64_t>(step));
    *leadEnd = ',';
    const auto leadSize = static_cast<std::size_t>(leadEnd + 1 - lead);

    char* end = block;
    for (std::size_t i = 0; i < population.size(); ++i) {
        if (end + rowMost > blockEnd) {
            out.append(block, static_cast<std::size_t>(end - block));
            end = block;
            pieces.RowsEnded(out);
        }
        const Flitters::TFlitter& f = population[i];
        end = std::copy(keys.begin(), keys.end(), end);
        end = std::copy_n(lead, leadSize, end);
        end = WriteWhole(end, static_cast<std::int64_t>(i + 1));
        for (const std::int64_t v : { f.X, f.Y, f.Health, f.Age }) {
            *end++ = ',';
            end = WriteWhole(end, v);
        }
        *end++ = ',';
        TTraitText& kept = Kept[i];
        const std::uint64_t bits[3] = { std::bit_cast<std::uint64_t>(f.Strength),
            std::bit_cast<std::uint64_t>(f.FoodPull), std::bit_cast<std::uint64_t>(f.CentrePull) };
        if (kept.Size != 0 && kept.Bits[0] == bits[0] && kept.Bits[1] == bits[1]
            && kept.Bits[2] == bits[2]) {
            // The whole kept text at once, a fixed size the block has room for; only its
            // own part counts.
            std::memcpy(end, kept.Text, sizeof kept.Text);
            end += kept.Size;
        } else {
            char* const traits = end;
            end = WriteReal(end, f.Strength);
            *end++ = ',';
            end = WriteReal(end, f.FoodPull);
            *end++ = ',';
            end = WriteReal(end, f.CentrePull);
            const auto size = static_cast<std::size_t>(end - traits);
            kept.Size = 0;
            if (size <= sizeof kept.Text) {
                std::copy_n(bits, 3, kept.Bits);
                std::memcpy(kept.Text, traits, size);
                kept.Size = static_cast<std::uint8_t>(size);
            }
        }
        const Flitters::TIndividual& who = world.Individuals[i];
        for (const std::uint64_t v : { who.Id, who.Generation }) {
            *end++ = ',';
            end = WriteWhole(end, static_cast<std::int64_t>(v));
        }
        *end++ = '\n';
    }
    out.append(block, static_cast<std::size_t>(end - block));
    pieces.RowsEnded(out);
}

void AppendAgentRows(
    std::string& out, std::string_view keys, const Flitters::TWorld& world, std::uint64_t step)
{
    TAgentWriter().Append(out, keys, world, step);
}

} // namespace Engine::Csv
