#include "WorldReader.h"

#include "JsonStream.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace Store {

namespace {

    using TNumber = TJsonStream::TNumber;
    using TKind = TJsonStream::TKind;

    // Deepest nesting of a saved world: the document, an array of slots, a slot.
    constexpr std::size_t MaxDepth = 3;
    // Longest string kept of a member's value; no value of a saved world comes near it.
    constexpr std::size_t MaxKept = std::size_t { 1 } << 16;

    TWorldTextError Bad(const std::string& why)
    {
        return TWorldTextError(why);
    }

    // What a member held, kept until the whole document is read: the members of a document come
    // in any order, and its first fault is told in the order of the saved layout.
    struct TValue {
        enum class TType { Missing, Number, String, Other } Type = TType::Missing;
        TNumber Number;
        std::string Text; // a string's first MaxKept bytes
        std::size_t Length = 0; // a string's whole length
    };

    void ReadValue(TJsonStream& in, TValue& v)
    {
        switch (in.Peek()) {
        case TKind::Number:
            v.Type = TValue::TType::Number;
            v.Number = in.Number();
            break;
        case TKind::String:
            v.Type = TValue::TType::String;
            v.Length = in.String(v.Text, MaxKept);
            break;
        default:
            v.Type = TValue::TType::Other;
            in.Skip();
        }
    }

    // A number as the message shows it: whole numbers in decimal, reals in their shortest form,
    // with ".0" where that looks whole unless the file wrote it whole.
    std::string Shown(const TNumber& n)
    {
        if (n.Type == TNumber::TType::Signed)
            return std::to_string(n.Signed);
        if (n.Type == TNumber::TType::Unsigned)
            return std::to_string(n.Unsigned);
        char buf[32];
        const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, n.Real);
        std::string text(buf, ptr);
        if (!n.WholeText && text.find_first_of(".en") == std::string::npos)
            text += ".0";
        return text;
    }

    bool IsWhole(const TValue& v)
    {
        return v.Type == TValue::TType::Number && v.Number.Type != TNumber::TType::Real;
    }

    // The checks below name what they check through a function called only for a fault, so
    // that a good world's slots cost no text.
    template <typename TName>
    std::int64_t WholeOf(const TValue& v, const TName& name, std::int64_t low, std::int64_t high)
    {
        const TNumber& n = v.Number;
        // A whole number too large for 64 bits is out of range like any other.
        const bool huge = v.Type == TValue::TType::Number && n.WholeText;
        if (!huge && !IsWhole(v))
            throw Bad(name() + " is not a whole number");
        const bool fits = !huge
            && (n.Type == TNumber::TType::Unsigned ? n.Unsigned <= static_cast<std::uint64_t>(high)
                                                   : n.Signed >= low && n.Signed <= high);
        if (!fits)
            throw Bad(name() + " is " + Shown(n) + ", outside " + std::to_string(low) + " to "
                + std::to_string(high));
        return n.Type == TNumber::TType::Unsigned ? static_cast<std::int64_t>(n.Unsigned)
                                                  : n.Signed;
    }

    template <typename TName> std::int32_t Int32Of(const TValue& v, const TName& name)
    {
        return static_cast<std::int32_t>(WholeOf(v, name, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()));
    }

    template <typename TName> double TraitOf(const TValue& v, const TName& name)
    {
        if (v.Type != TValue::TType::Number)
            throw Bad(name() + " is not a number");
        const TNumber& n = v.Number;
        const double d = n.Type == TNumber::TType::Real ? n.Real
            : n.Type == TNumber::TType::Signed          ? static_cast<double>(n.Signed)
                                                        : static_cast<double>(n.Unsigned);
        if (!std::isfinite(d))
            throw Bad(name() + " is not finite");
        if (std::signbit(d))
            throw Bad(name() + " is " + Shown(n) + "; a trait is not negative");
        return d;
    }

    // A name known in advance, for the checks of the document's own members.
    auto Named(std::string name)
    {
        return [name = std::move(name)] { return name; };
    }

    // The members of one object, by name: each known one (of at most 64) at most once, the
    // unknown ones remembered for the message (the first in name order) and for a second use
    // of a name.
    class TMemberSet {
    public:
        explicit TMemberSet(std::size_t known) : Known(known) { }

        // Notes the member; throws for a name the object already has.
        void Note(std::optional<std::size_t> known, const std::string& name)
        {
            const std::uint64_t bit = known ? std::uint64_t { 1 } << *known : 0;
            const bool fresh = known ? !(Seen & bit) : Unknown.insert(name).second;
            if (!fresh)
                throw Bad("it names the member " + QuotedName(name) + " twice in one object");
            Seen |= bit;
        }

        bool Has(std::size_t known) const { return Seen & std::uint64_t { 1 } << known; }
        // Counts a member as there, for a version of the document that has not got it.
        void Waive(std::size_t known) { Seen |= std::uint64_t { 1 } << known; }

        // Throws for the first missing member of names (in their order), then for the first
        // unknown member (in name order); where() names the object ("" for the document).
        template <typename TWhere, typename TNames>
        void Check(const TWhere& where, const TNames& names) const
        {
            Check(where, names, Known);
        }

        // The same where only the first `required` known names belong to the object: the others
        // are unknown to it (an older version's document).
        template <typename TWhere, typename TNames>
        void Check(const TWhere& where, const TNames& names, std::size_t required) const
        {
            const std::uint64_t all = (std::uint64_t { 1 } << required) - 1;
            if (Seen == all && Unknown.empty())
                return;
            std::string what = where();
            if (what.empty())
                what = "it";
            for (std::size_t i = 0; i < required; ++i)
                if (!(Seen & std::uint64_t { 1 } << i))
                    throw Bad(what + " has no member " + QuotedName(names[i]));
            std::set<std::string> unknown = Unknown;
            for (std::size_t i = required; i < Known; ++i)
                if (Seen & std::uint64_t { 1 } << i)
                    unknown.insert(std::string(names[i]));
            throw Bad(what + " has a member " + QuotedName(*unknown.begin())
                + " that a saved world has not");
        }

    private:
        std::size_t Known;
        std::uint64_t Seen = 0;
        std::set<std::string> Unknown;
    };

    // A list of slots as read: how many entries it had, and the first that is no good slot
    // (those before it are in the world's list; none after it are).
    struct TSlotList {
        bool IsArray = false;
        std::uint64_t Count = 0;
        std::uint64_t FirstFault = std::numeric_limits<std::uint64_t>::max();
        std::string Fault;
    };

    std::string SlotName(const char* list, std::uint64_t i)
    {
        return std::string(list) + "[" + std::to_string(i) + "]";
    }

    // One member of a slot: its name and the field it goes to (a count or an id is a whole
    // number from 0 to the largest signed 64-bit one).
    template <typename T> struct TField {
        std::string_view Name;
        std::variant<std::int32_t T::*, double T::*, std::uint64_t T::*> Target;
    };

    // The members of a flitter and of a food item, in the order a saved world writes them.
    const TField<Flitters::TFlitter> FlitterFields[] = {
        { "x", &Flitters::TFlitter::X },
        { "y", &Flitters::TFlitter::Y },
        { "health", &Flitters::TFlitter::Health },
        { "age", &Flitters::TFlitter::Age },
        { "strength", &Flitters::TFlitter::Strength },
        { "food_pull", &Flitters::TFlitter::FoodPull },
        { "centre_pull", &Flitters::TFlitter::CentrePull },
    };
    const TField<Flitters::TIndividual> IndividualFields[] = {
        { "id", &Flitters::TIndividual::Id },
        { "parent", &Flitters::TIndividual::Parent },
        { "blend_parent", &Flitters::TIndividual::BlendParent },
        { "generation", &Flitters::TIndividual::Generation },
        { "born", &Flitters::TIndividual::Born },
        { "meals", &Flitters::TIndividual::Meals },
        { "children", &Flitters::TIndividual::Children },
    };
    const TField<Flitters::TFood> FoodFields[] = {
        { "x", &Flitters::TFood::X },
        { "y", &Flitters::TFood::Y },
        { "amount", &Flitters::TFood::Amount },
    };

    template <typename T, std::size_t N> struct TNamesOf {
        const TField<T> (&Fields)[N];
        std::string_view operator[](std::size_t i) const { return Fields[i].Name; }
    };

    template <typename T, std::size_t N>
    std::optional<std::size_t> FieldIndex(
        const TField<T> (&fields)[N], const std::string& name, std::size_t guess)
    {
        // A saved world writes the members in the table's order: the one after the last is
        // tried first.
        if (guess < N && name == fields[guess].Name)
            return guess;
        for (std::size_t i = 0; i < N; ++i)
            if (name == fields[i].Name)
                return i;
        return std::nullopt;
    }

    // Reads one list of slots into slots, stopping at the first entry that is no good slot
    // (its fault kept for later) or past MaxSlots entries; the rest are read and counted.
    template <typename T, std::size_t N>
    void ReadSlots(TJsonStream& in, const char* list, const TField<T> (&fields)[N],
        std::vector<T>& slots, TSlotList& read)
    {
        slots.clear();
        if (in.Peek() != TKind::Array) {
            in.Skip();
            return;
        }
        read.IsArray = true;
        in.BeginArray();
        std::string name;
        TValue values[N];
        while (in.NextElement()) {
            const std::uint64_t index = read.Count++;
            if (index < read.FirstFault && index >= MaxSlots)
                read.FirstFault = index; // the count alone is told
            if (index >= read.FirstFault) {
                in.Skip();
                continue;
            }
            if (in.Peek() != TKind::Object) {
                in.Skip();
                read.FirstFault = index;
                read.Fault = SlotName(list, index) + " is not a JSON object";
                continue;
            }
            in.BeginObject();
            TMemberSet members(N);
            std::size_t guess = 0;
            while (in.NextMember(name)) {
                const auto k = FieldIndex(fields, name, guess);
                members.Note(k, name);
                if (!k) {
                    in.Skip();
                    continue;
                }
                ReadValue(in, values[*k]);
                guess = *k + 1;
            }
            T slot {};
            try {
                const auto where = [&] { return SlotName(list, index); };
                members.Check(where, TNamesOf<T, N> { fields });
                for (std::size_t i = 0; i < N; ++i) {
                    const auto field = [&] { return where() + "." + std::string(fields[i].Name); };
                    if (const auto whole = std::get_if<std::int32_t T::*>(&fields[i].Target))
                        slot.** whole = Int32Of(values[i], field);
                    else if (const auto count = std::get_if<std::uint64_t T::*>(&fields[i].Target))
                        slot.** count = static_cast<std::uint64_t>(WholeOf(values[i], field, 0,
                            std::numeric_limits<std::int64_t>::max()));
                    else
                        slot.*std::get<double T::*>(fields[i].Target) = TraitOf(values[i], field);
                }
            } catch (const TWorldTextError& e) {
                read.FirstFault = index;
                read.Fault = e.what();
                continue;
            }
            slots.push_back(slot);
        }
    }

    // The document's members, in the order a saved world writes them.
    enum TMember : std::size_t {
        Format,
        Version,
        WrittenBy,
        Width,
        Height,
        FoodGain,
        WinPrize,
        LostPrize,
        Step,
        StepCount,
        FoodCentre,
        FlitterList,
        FoodList,
        Random,
        FirstMemberOf2, // the members version 2 adds
        Mutation = FirstMemberOf2,
        HealthLoss,
        OffspringHealth,
        FoodAmount,
        Contest,
        IndividualList,
        NextId,
        MemberCount
    };
    const char* const MemberNames[MemberCount] = { "format", "version", "written_by", "width",
        "height", "food_gain", "win_prize", "lost_prize", "step", "step_count", "food_centre",
        "flitters", "food", "random", "mutation", "health_loss", "offspring_health", "food_amount",
        "contest", "individuals", "next_id" };

    std::optional<std::size_t> MemberIndex(const std::string& name)
    {
        for (std::size_t i = 0; i < MemberCount; ++i)
            if (name == MemberNames[i])
                return i;
        return std::nullopt;
    }

    std::string Quoted(std::string_view name)
    {
        return QuotedName(name);
    }

    // The cells of a garden, each taken or not: which slot stands where.
    class TCells {
    public:
        TCells(std::int32_t width, std::int32_t height)
            : Width(width), Height(height),
              Bits(new std::uint64_t[(static_cast<std::size_t>(width) * height + 63) / 64]())
        {
        }

        // Throws unless (x, y) is in the garden and free; holder names the slot that has it.
        template <typename TSlot, typename THolder>
        void Take(const TSlot& slot, std::int32_t x, std::int32_t y, const THolder& holder)
        {
            if (x < 0 || x >= Width || y < 0 || y >= Height)
                throw Bad(slot() + " stands on " + Cell(x, y) + ", outside the "
                    + std::to_string(Width) + " x " + std::to_string(Height) + " garden");
            const std::size_t i = static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x);
            std::uint64_t& word = Bits[i / 64];
            const std::uint64_t bit = std::uint64_t { 1 } << (i % 64);
            if (word & bit)
                throw Bad(holder(x, y) + " and " + slot() + " stand on one cell " + Cell(x, y));
            word |= bit;
        }

    private:
        static std::string Cell(std::int32_t x, std::int32_t y)
        {
            return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
        std::int32_t Width, Height;
        std::unique_ptr<std::uint64_t[]> Bits;
    };

    template <typename TName> void ReadKnobs(const TValue* values, Flitters::TWorld& w, const TName& member)
    {
        const TValue& mutation = values[Mutation];
        const double m = mutation.Type != TValue::TType::Number ? -1.0
            : mutation.Number.Type == TNumber::TType::Real
            ? mutation.Number.Real
            : mutation.Number.Type == TNumber::TType::Signed
            ? static_cast<double>(mutation.Number.Signed)
            : static_cast<double>(mutation.Number.Unsigned);
        if (mutation.Type != TValue::TType::Number || !Flitters::MutationRange.Holds(m))
            throw Bad("\"mutation\" is "
                + (mutation.Type == TValue::TType::Number ? Shown(mutation.Number)
                                                          : std::string("not a number"))
                + ", not a number from 0 to 1");
        w.Mutation = m + 0.0; // a zero is written back as 0, not -0
        const auto ranged = [&](TMember k, Flitters::TRange range) {
            return static_cast<std::int32_t>(WholeOf(values[k], member(k), range.Low, range.High));
        };
        w.HealthLoss = ranged(HealthLoss, Flitters::HealthLossRange);
        w.OffspringHealth = ranged(OffspringHealth, Flitters::OffspringHealthRange);
        w.FoodAmount = ranged(FoodAmount, Flitters::FoodAmountRange);
        const TValue& contest = values[Contest];
        if (contest.Type != TValue::TType::String || contest.Length != contest.Text.size()
            || !Flitters::ContestRuleOf(contest.Text, w.ContestRule))
            throw Bad("\"contest\" is not \"symmetric\" or \"lost-prize\"");
    }

    // The individuals of the flitters: ids unique and below the next id, born by the step,
    // parents and blend parents born before their children, generations that follow their
    // parents (0 without a parent, the parent's + 1 where the parent still lives).
    void CheckIndividuals(const Flitters::TWorld& w, std::uint64_t step)
    {
        std::map<std::uint64_t, std::size_t> slotOf;
        for (std::size_t i = 0; i < w.Individuals.size(); ++i) {
            const Flitters::TIndividual& who = w.Individuals[i];
            const std::string slot = SlotName("individuals", i);
            if (who.Id == 0 || who.Id >= w.NextId)
                throw Bad(slot + " has the id " + std::to_string(who.Id)
                    + ", not from 1 to below \"next_id\" " + std::to_string(w.NextId));
            if (who.Born > step)
                throw Bad(slot + ".born is " + std::to_string(who.Born) + ", outside 0 to "
                    + std::to_string(step));
            const auto [at, fresh] = slotOf.emplace(who.Id, i);
            if (!fresh)
                throw Bad(SlotName("individuals", at->second) + " and " + slot
                    + " have one id " + std::to_string(who.Id));
            if (who.Parent >= who.Id || who.BlendParent >= who.Id)
                throw Bad(slot + " names a parent or blend parent not born before it");
            if ((who.Parent == 0) != (who.Generation == 0))
                throw Bad(slot + " has generation " + std::to_string(who.Generation) + " and "
                    + (who.Parent == 0 ? "no parent" : "a parent"));
            if (who.Parent == 0 && who.BlendParent != 0)
                throw Bad(slot + " has a blend parent and no parent");
        }
        for (std::size_t i = 0; i < w.Individuals.size(); ++i) {
            const Flitters::TIndividual& who = w.Individuals[i];
            const auto parent = slotOf.find(who.Parent);
            if (parent != slotOf.end()
                && w.Individuals[parent->second].Generation + 1 != who.Generation)
                throw Bad(SlotName("individuals", i) + " has generation "
                    + std::to_string(who.Generation) + ", not its parent's + 1");
        }
    }

    void CheckList(const TSlotList& list, std::string_view name)
    {
        if (!list.IsArray)
            throw Bad(Quoted(name) + " is not a JSON array");
        if (list.Count == 0 || list.Count > MaxSlots)
            throw Bad(Quoted(name) + " has " + std::to_string(list.Count)
                + " entries; this program's worlds have "
                + (list.Count == 0 ? std::string("at least 1")
                                   : "at most " + std::to_string(MaxSlots)));
    }

} // namespace

TSavedWorld ReadWorld(TByteSource& source)
{
    TJsonStream in(source, MaxDepth);
    TSavedWorld saved;
    Flitters::TWorld& w = saved.World;
    TValue values[MemberCount];
    TSlotList flitters, food, individuals;
    bool centreIsArray = false;
    std::uint64_t centreCount = 0;
    TValue centre[2];

    TMemberSet members(MemberCount);
    const TKind kind = in.Start();
    if (kind != TKind::Object) {
        in.Skip();
    } else {
        in.BeginObject();
        std::string name;
        while (in.NextMember(name)) {
            const auto k = MemberIndex(name);
            members.Note(k, name);
            if (!k) {
                in.Skip();
            } else if (*k == FlitterList) {
                ReadSlots(in, "flitters", FlitterFields, w.Population, flitters);
            } else if (*k == FoodList) {
                ReadSlots(in, "food", FoodFields, w.Food, food);
            } else if (*k == IndividualList) {
                ReadSlots(in, "individuals", IndividualFields, w.Individuals, individuals);
            } else if (*k == FoodCentre && in.Peek() == TKind::Array) {
                centreIsArray = true;
                in.BeginArray();
                while (in.NextElement()) {
                    if (centreCount < 2)
                        ReadValue(in, centre[centreCount]);
                    else
                        in.Skip();
                    ++centreCount;
                }
            } else {
                ReadValue(in, values[*k]);
            }
        }
    }
    in.Finish();

    // The whole text is JSON: now what it says, the format and version first, since a newer
    // file may differ in everything else.
    if (kind != TKind::Object)
        throw Bad("it is not a saved world (not a JSON object)");
    const TValue& format = values[Format];
    if (format.Type != TValue::TType::String || format.Text != FormatName
        || format.Length != format.Text.size())
        throw Bad(std::string("it is not a saved world (no \"format\": \"") + FormatName + "\")");
    const TValue& version = values[Version];
    const bool hugeVersion = version.Type == TValue::TType::Number && version.Number.WholeText
        && version.Number.Real > 0;
    if (!IsWhole(version) && !hugeVersion)
        throw Bad("its \"version\" is missing or not a whole number");
    if (hugeVersion
        || (version.Number.Type == TNumber::TType::Unsigned
            && version.Number.Unsigned > FormatVersion))
        throw Bad("it is of version " + Shown(version.Number) + ", newer than this program reads ("
            + std::to_string(FormatVersion) + ")");
    if (version.Number.Type != TNumber::TType::Unsigned
        || version.Number.Unsigned < OldestFormatVersion)
        throw Bad(
            "it is of version " + Shown(version.Number) + ", which this program does not read");
    // Version 1 has no "written_by", no individuals and no knobs.
    const bool first = version.Number.Unsigned == 1;
    if (first) {
        if (members.Has(WrittenBy))
            throw Bad("it has a member \"written_by\" that a saved world of version 1 has not");
        members.Waive(WrittenBy);
    }

    members.Check([] { return std::string(); }, MemberNames,
        first ? std::size_t(FirstMemberOf2) : MemberCount);
    if (!first) {
        const TValue& writtenBy = values[WrittenBy];
        if (writtenBy.Type != TValue::TType::String || writtenBy.Length != writtenBy.Text.size())
            throw Bad("\"written_by\" is not a string");
        saved.WrittenBy = writtenBy.Text;
    }
    const auto member = [&](TMember m) { return Named(Quoted(MemberNames[m])); };
    w.FieldWidth = Int32Of(values[Width], member(Width));
    w.FieldHeight = Int32Of(values[Height], member(Height));
    w.FoodGain = Int32Of(values[FoodGain], member(FoodGain));
    w.WinPrize = Int32Of(values[WinPrize], member(WinPrize));
    w.LostPrize = Int32Of(values[LostPrize], member(LostPrize));
    if (!first)
        ReadKnobs(values, w, member);
    saved.Step = static_cast<std::uint64_t>(WholeOf(values[Step], member(Step), 0, MaxSavedStep));
    w.StepCount = Int32Of(values[StepCount], member(StepCount));

    if (!centreIsArray || centreCount != 2)
        throw Bad("\"food_centre\" is not a pair of whole numbers");
    w.FoodCentre = { Int32Of(centre[0], Named("\"food_centre\"[0]")),
        Int32Of(centre[1], Named("\"food_centre\"[1]")) };

    const std::string garden = "its garden of " + std::to_string(w.FieldWidth) + " x "
        + std::to_string(w.FieldHeight) + " cells";
    if (w.FieldWidth < 1 || w.FieldHeight < 1)
        throw Bad(garden + " is not at least 1 x 1");
    if (w.FieldWidth > MaxSide || w.FieldHeight > MaxSide)
        throw Bad(garden + " is larger than " + std::to_string(MaxSide) + " x "
            + std::to_string(MaxSide));

    CheckList(flitters, "flitters");
    CheckList(food, "food");
    const std::int64_t minCells = static_cast<std::int64_t>(flitters.Count + food.Count) + 1;
    if (std::int64_t { w.FieldWidth } * w.FieldHeight < minCells)
        throw Bad(garden + " is under the " + std::to_string(minCells) + "-cell minimum");

    // Every slot on a cell of its own, in the garden: the first fault in slot order, a slot's
    // members before its cell.
    TCells cells(w.FieldWidth, w.FieldHeight);
    const auto holder = [&](std::int32_t x, std::int32_t y) {
        for (std::size_t i = 0; i < w.Population.size(); ++i)
            if (w.Population[i].X == x && w.Population[i].Y == y)
                return SlotName("flitters", i);
        for (std::size_t i = 0; i < w.Food.size(); ++i)
            if (w.Food[i].X == x && w.Food[i].Y == y)
                return SlotName("food", i);
        return std::string("a slot");
    };
    for (std::size_t i = 0; i < w.Population.size(); ++i)
        cells.Take(
            [i] { return SlotName("flitters", i); }, w.Population[i].X, w.Population[i].Y, holder);
    if (flitters.FirstFault < flitters.Count)
        throw Bad(flitters.Fault);
    for (std::size_t i = 0; i < w.Food.size(); ++i)
        cells.Take([i] { return SlotName("food", i); }, w.Food[i].X, w.Food[i].Y, holder);
    if (food.FirstFault < food.Count)
        throw Bad(food.Fault);

    w.Elapsed = saved.Step;
    if (first) {
        Flitters::NumberIndividuals(w);
    } else {
        if (!individuals.IsArray || individuals.Count != w.Population.size())
            throw Bad("\"individuals\" is not a list of one entry for each flitter");
        if (individuals.FirstFault < individuals.Count)
            throw Bad(individuals.Fault);
        w.NextId = static_cast<std::uint64_t>(WholeOf(values[NextId], member(NextId), 1,
            std::numeric_limits<std::int64_t>::max()));
        CheckIndividuals(w, saved.Step);
    }

    const TValue& random = values[Random];
    if (random.Type != TValue::TType::String)
        throw Bad("\"random\" is not a string");
    if (random.Length != random.Text.size() || !w.Random.SetState(random.Text))
        throw Bad("\"random\" is not a state of the generator");
    return saved;
}

TSavedWorld ParseWorld(std::string_view text)
{
    TMemorySource source(text);
    return ReadWorld(source);
}

} // namespace Store
