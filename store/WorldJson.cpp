#include "WorldJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace Store {

namespace {

    template <typename T> void AppendNumber(std::string& out, T v)
    {
        char buf[32];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, static_cast<std::size_t>(ptr - buf));
    }

    void AppendInt(std::string& out, std::int64_t value)
    {
        AppendNumber(out, value);
    }

    void AppendReal(std::string& out, double value)
    {
        AppendNumber(out, value);
    }

} // namespace

void AppendWorldMembers(std::string& out, const Flitters::TWorld& world)
{
    out += "\"step_count\": ";
    AppendInt(out, world.StepCount);
    out += ", \"food_centre\": [";
    AppendInt(out, world.FoodCentre.X);
    out += ", ";
    AppendInt(out, world.FoodCentre.Y);
    out += "], \"flitters\": [";
    bool first = true;
    for (const Flitters::TFlitter& f : world.Population) {
        out += first ? "{\"x\": " : ", {\"x\": ";
        first = false;
        AppendInt(out, f.X);
        out += ", \"y\": ";
        AppendInt(out, f.Y);
        out += ", \"health\": ";
        AppendInt(out, f.Health);
        out += ", \"age\": ";
        AppendInt(out, f.Age);
        out += ", \"strength\": ";
        AppendReal(out, f.Strength);
        out += ", \"food_pull\": ";
        AppendReal(out, f.FoodPull);
        out += ", \"centre_pull\": ";
        AppendReal(out, f.CentrePull);
        out += '}';
    }
    out += "], \"food\": [";
    first = true;
    for (const Flitters::TFood& food : world.Food) {
        out += first ? "{\"x\": " : ", {\"x\": ";
        first = false;
        AppendInt(out, food.X);
        out += ", \"y\": ";
        AppendInt(out, food.Y);
        out += ", \"amount\": ";
        AppendInt(out, food.Amount);
        out += '}';
    }
    out += ']';
}

std::string WorldText(const Flitters::TWorld& world, std::uint64_t step)
{
    std::string out;
    out.reserve(8192 + 160 * (world.Population.size() + world.Food.size()));
    out += "{\"format\": \"";
    out += FormatName;
    out += "\", \"version\": ";
    AppendInt(out, FormatVersion);
    const std::pair<const char*, std::int64_t> head[] = { { "width", world.FieldWidth },
        { "height", world.FieldHeight }, { "food_gain", world.FoodGain },
        { "win_prize", world.WinPrize }, { "lost_prize", world.LostPrize } };
    for (const auto& [name, value] : head) {
        out += ", \"";
        out += name;
        out += "\": ";
        AppendInt(out, value);
    }
    out += ", \"mutation\": ";
    AppendReal(out, world.Mutation);
    const std::pair<const char*, std::int64_t> knobs[] = { { "health_loss", world.HealthLoss },
        { "offspring_health", world.OffspringHealth }, { "food_amount", world.FoodAmount } };
    for (const auto& [name, value] : knobs) {
        out += ", \"";
        out += name;
        out += "\": ";
        AppendInt(out, value);
    }
    out += ", \"contest\": \"";
    out += Flitters::ContestRuleName(world.ContestRule);
    out += "\", \"step\": ";
    out += std::to_string(step);
    out += ", ";
    AppendWorldMembers(out, world);
    out += ", \"individuals\": [";
    bool first = true;
    for (const Flitters::TIndividual& who : world.Individuals) {
        out += first ? "{" : ", {";
        first = false;
        const std::pair<const char*, std::uint64_t> fields[] = { { "id", who.Id },
            { "parent", who.Parent }, { "blend_parent", who.BlendParent },
            { "generation", who.Generation }, { "born", who.Born }, { "meals", who.Meals },
            { "children", who.Children } };
        for (const auto& [name, value] : fields) {
            if (name != fields[0].first)
                out += ", ";
            out += '"';
            out += name;
            out += "\": ";
            AppendInt(out, static_cast<std::int64_t>(value));
        }
        out += '}';
    }
    out += "], \"next_id\": ";
    AppendInt(out, static_cast<std::int64_t>(world.NextId));
    out += ", \"random\": \"";
    out += world.Random.State();
    out += "\"}\n";
    return out;
}

namespace {

    using nlohmann::json;

    // Deepest nesting of a saved world: the document, an array of slots, a slot.
    constexpr std::size_t MaxDepth = 3;
    constexpr std::uint64_t MaxStep = std::numeric_limits<std::int64_t>::max();

    TWorldTextError Bad(const std::string& why)
    {
        return TWorldTextError(why);
    }

    // A member name as the message shows it: quoted, control bytes escaped, so the message
    // stays one line.
    std::string Quoted(std::string_view name)
    {
        static const char hex[] = "0123456789abcdef";
        std::string out = "\"";
        for (const char c : name) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f)
                out += { '\\', 'x', hex[u >> 4], hex[u & 15] };
            else
                out += c;
        }
        return out + '"';
    }

    // Line and column (from 1) of a byte offset, for parse errors.
    std::string Place(std::string_view text, std::size_t byte)
    {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    // Where the first number whose value overflows a double starts, or the end.
    std::size_t FirstHugeNumber(std::string_view text)
    {
        bool inString = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                std::size_t end = i;
                while (end < text.size()
                    && std::string_view("+-.eE0123456789").find(text[end])
                        != std::string_view::npos)
                    ++end;
                const std::string number(text.substr(i, end - i));
                if (std::isinf(std::strtod(number.c_str(), nullptr)))
                    return i;
                i = end - 1;
            }
        }
        return text.size();
    }

    json Parse(std::string_view text)
    {
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
            throw Bad(text.empty() ? "it is empty" : "it holds only white space");
        // One entry per open array (no names) or object (the names seen so far).
        std::vector<std::set<std::string>> open;
        std::vector<bool> isObject;
        const auto callback = [&](int, json::parse_event_t event, json& parsed) {
            switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                if (open.size() >= MaxDepth)
                    throw Bad("it nests deeper than a saved world does");
                open.emplace_back();
                isObject.push_back(event == json::parse_event_t::object_start);
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                open.pop_back();
                isObject.pop_back();
                break;
            case json::parse_event_t::key:
                if (!open.back().insert(parsed.get<std::string>()).second)
                    throw Bad("it names the member " + Quoted(parsed.get<std::string>())
                        + " twice in one object");
                break;
            case json::parse_event_t::value:
                break;
            }
            return true;
        };
        try {
            return json::parse(text.begin(), text.end(), callback);
        } catch (const json::parse_error& e) {
            // A document begun that ran out: the error is at its very end.
            const char first = text[text.find_first_not_of(" \t\r\n")];
            if (e.byte >= text.size() && (first == '{' || first == '['))
                throw Bad("it is truncated (the JSON text ends early)");
            throw Bad("it is not JSON (a syntax error at " + Place(text, e.byte - 1) + ")");
        } catch (const json::out_of_range&) {
            // The only range fault of the parser: a number that overflows a double. Its
            // place is not given; the first such number is found here.
            throw Bad("it holds a number beyond the range of a double (at "
                + Place(text, FirstHugeNumber(text)) + ")");
        }
    }

    std::int64_t WholeOf(
        const json& v, const std::string& name, std::int64_t low, std::int64_t high)
    {
        if (!v.is_number_integer())
            throw Bad(name + " is not a whole number");
        const bool fits = v.is_number_unsigned()
            ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
            : v.get<std::int64_t>() >= low && v.get<std::int64_t>() <= high;
        if (!fits)
            throw Bad(name + " is " + v.dump() + ", outside " + std::to_string(low) + " to "
                + std::to_string(high));
        return v.get<std::int64_t>();
    }

    std::int32_t Int32Of(const json& v, const std::string& name)
    {
        return static_cast<std::int32_t>(WholeOf(v, name, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()));
    }

    // Reads the members of one object by name, checking that none is missing or extra.
    class TMembers {
    public:
        TMembers(const json& object, std::string where, std::vector<const char*> names)
            : Object(object), Where(std::move(where))
        {
            if (!Object.is_object())
                throw Bad(Where + " is not a JSON object");
            for (const char* name : names)
                if (!Object.contains(name))
                    throw Bad(Where + " has no member " + Quoted(name));
            for (const auto& [key, value] : Object.items()) {
                bool known = false;
                for (const char* name : names)
                    known = known || key == name;
                if (!known)
                    throw Bad(
                        Where + " has a member " + Quoted(key) + " that a saved world has not");
            }
        }

        std::string Name(const char* member) const
        {
            return Where.empty() ? Quoted(member) : Where + "." + member;
        }

        const json& operator[](const char* member) const { return Object.at(member); }

        std::int64_t Whole(const char* member, std::int64_t low, std::int64_t high) const
        {
            return WholeOf(Object.at(member), Name(member), low, high);
        }

        std::int32_t Int32(const char* member) const
        {
            return Int32Of(Object.at(member), Name(member));
        }

        double Trait(const char* member) const
        {
            const json& v = Object.at(member);
            if (!v.is_number())
                throw Bad(Name(member) + " is not a number");
            const double d = v.get<double>();
            if (!std::isfinite(d))
                throw Bad(Name(member) + " is not finite");
            if (std::signbit(d))
                throw Bad(Name(member) + " is " + v.dump() + "; a trait is not negative");
            return d;
        }

    private:
        const json& Object;
        std::string Where;
    };

    // Sizes a slot list to n entries: a list of fixed length only holds its own count.
    template <typename T> bool Resize(T& slots, std::size_t n)
    {
        if constexpr (requires { slots.resize(n); }) {
            slots.resize(n);
            return n > 0;
        } else {
            return n == slots.size();
        }
    }

    template <typename T> void SizeSlots(T& slots, const json& list, const char* name)
    {
        if (!list.is_array())
            throw Bad(Quoted(name) + " is not a JSON array");
        if (!Resize(slots, list.size()))
            throw Bad(Quoted(name) + " has " + std::to_string(list.size())
                + " entries; this program's worlds have "
                + (list.empty() ? std::string("at least 1") : std::to_string(slots.size())));
    }

    std::string SlotName(const char* list, std::size_t i)
    {
        return std::string(list) + "[" + std::to_string(i) + "]";
    }

    void ReadKnobs(const TMembers& m, Flitters::TWorld& w)
    {
        const json& mutation = m["mutation"];
        if (!mutation.is_number() || !(mutation.get<double>() >= 0.0)
            || !(mutation.get<double>() <= Flitters::MaxMutation))
            throw Bad("\"mutation\" is " + mutation.dump() + ", not a number from 0 to "
                + std::to_string(static_cast<int>(Flitters::MaxMutation)));
        w.Mutation = mutation.get<double>() + 0.0; // a zero is written back as 0, not -0
        w.HealthLoss = static_cast<std::int32_t>(m.Whole("health_loss", 0, Flitters::MaxHealthLoss));
        w.OffspringHealth = static_cast<std::int32_t>(
            m.Whole("offspring_health", 0, Flitters::MaxOffspringHealth));
        w.FoodAmount = static_cast<std::int32_t>(
            m.Whole("food_amount", Flitters::MinFoodAmount, Flitters::MaxFoodAmount));
        const json& contest = m["contest"];
        if (!contest.is_string() || !Flitters::ContestRuleOf(contest.get<std::string>(), w.ContestRule))
            throw Bad("\"contest\" is not \"symmetric\" or \"lost-prize\"");
    }

    // The individuals of the flitters, one for each, with ids that are unique and below the
    // next id, parents and blend parents born before them, and generations that follow their
    // parents: 0 without a parent, the parent's + 1 when the parent still lives.
    void ReadIndividuals(const TMembers& m, Flitters::TWorld& w, std::uint64_t step)
    {
        constexpr std::int64_t MaxId = std::numeric_limits<std::int64_t>::max();
        const json& list = m["individuals"];
        if (!list.is_array() || list.size() != w.Population.size())
            throw Bad("\"individuals\" is not a list of one entry for each flitter");
        w.NextId = static_cast<std::uint64_t>(m.Whole("next_id", 1, MaxId));
        w.Individuals.resize(w.Population.size());
        std::map<std::uint64_t, std::size_t> slotOf;
        for (std::size_t i = 0; i < w.Individuals.size(); ++i) {
            const std::string slot = SlotName("individuals", i);
            const TMembers s(list[i], slot,
                { "id", "parent", "blend_parent", "generation", "born", "meals", "children" });
            Flitters::TIndividual& who = w.Individuals[i];
            who.Id = static_cast<std::uint64_t>(s.Whole("id", 1, MaxId));
            who.Parent = static_cast<std::uint64_t>(s.Whole("parent", 0, MaxId));
            who.BlendParent = static_cast<std::uint64_t>(s.Whole("blend_parent", 0, MaxId));
            who.Generation = static_cast<std::uint64_t>(s.Whole("generation", 0, MaxId));
            who.Born = static_cast<std::uint64_t>(
                s.Whole("born", 0, static_cast<std::int64_t>(step)));
            who.Meals = static_cast<std::uint64_t>(s.Whole("meals", 0, MaxId));
            who.Children = static_cast<std::uint64_t>(s.Whole("children", 0, MaxId));
            if (who.Id >= w.NextId)
                throw Bad(slot + " has the id " + std::to_string(who.Id)
                    + ", not below \"next_id\" " + std::to_string(w.NextId));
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

} // namespace

TSavedWorld ParseWorld(std::string_view text)
{
    const json doc = Parse(text);
    if (!doc.is_object())
        throw Bad("it is not a saved world (not a JSON object)");
    // The format and version first: a newer file may differ in everything else.
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != FormatName)
        throw Bad(std::string("it is not a saved world (no \"format\": \"") + FormatName + "\")");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        throw Bad("its \"version\" is missing or not a whole number");
    if (version->is_number_unsigned() && version->get<std::uint64_t>() > FormatVersion)
        throw Bad("it is of version " + version->dump() + ", newer than this program reads ("
            + std::to_string(FormatVersion) + ")");
    const std::int64_t read = version->get<std::int64_t>();
    if (read != 1 && read != 2)
        throw Bad("it is of version " + version->dump() + ", which this program does not read");

    std::vector<const char*> names { "format", "version", "width", "height", "food_gain",
        "win_prize", "lost_prize", "step", "step_count", "food_centre", "flitters", "food",
        "random" };
    if (read >= 2)
        names.insert(names.end(),
            { "mutation", "health_loss", "offspring_health", "food_amount", "contest",
                "individuals", "next_id" });
    const TMembers m(doc, "", names);
    TSavedWorld saved;
    Flitters::TWorld& w = saved.World;
    w.FieldWidth = m.Int32("width");
    w.FieldHeight = m.Int32("height");
    w.FoodGain = m.Int32("food_gain");
    w.WinPrize = m.Int32("win_prize");
    w.LostPrize = m.Int32("lost_prize");
    saved.Step = static_cast<std::uint64_t>(m.Whole("step", 0, MaxStep));
    w.StepCount = m.Int32("step_count");

    const json& centre = m["food_centre"];
    if (!centre.is_array() || centre.size() != 2)
        throw Bad("\"food_centre\" is not a pair of whole numbers");
    w.FoodCentre
        = { Int32Of(centre[0], "\"food_centre\"[0]"), Int32Of(centre[1], "\"food_centre\"[1]") };

    if (w.FieldWidth < 1 || w.FieldHeight < 1)
        throw Bad("its garden of " + std::to_string(w.FieldWidth) + " x "
            + std::to_string(w.FieldHeight) + " cells is not at least 1 x 1");

    SizeSlots(w.Population, m["flitters"], "flitters");
    SizeSlots(w.Food, m["food"], "food");
    const std::int64_t minCells
        = static_cast<std::int64_t>(w.Population.size() + w.Food.size()) + 1;
    if (std::int64_t { w.FieldWidth } * w.FieldHeight < minCells)
        throw Bad("its garden of " + std::to_string(w.FieldWidth) + " x "
            + std::to_string(w.FieldHeight) + " cells is under the " + std::to_string(minCells)
            + "-cell minimum");

    std::map<std::pair<std::int32_t, std::int32_t>, std::string> holders;
    const auto place = [&](const std::string& slot, std::int32_t x, std::int32_t y) {
        std::string cell = "(";
        cell += std::to_string(x);
        cell += ", ";
        cell += std::to_string(y);
        cell += ')';
        if (x < 0 || x >= w.FieldWidth || y < 0 || y >= w.FieldHeight)
            throw Bad(slot + " stands on " + cell + ", outside the " + std::to_string(w.FieldWidth)
                + " x " + std::to_string(w.FieldHeight) + " garden");
        const auto [at, fresh] = holders.emplace(std::pair { x, y }, slot);
        if (!fresh)
            throw Bad(at->second + " and " + slot + " stand on one cell " + cell);
    };
    std::size_t i = 0;
    for (Flitters::TFlitter& f : w.Population) {
        const std::string slot = SlotName("flitters", i);
        const TMembers s(m["flitters"][i++], slot,
            { "x", "y", "health", "age", "strength", "food_pull", "centre_pull" });
        f.X = s.Int32("x");
        f.Y = s.Int32("y");
        f.Health = s.Int32("health");
        f.Age = s.Int32("age");
        f.Strength = s.Trait("strength");
        f.FoodPull = s.Trait("food_pull");
        f.CentrePull = s.Trait("centre_pull");
        place(slot, f.X, f.Y);
    }
    i = 0;
    for (Flitters::TFood& food : w.Food) {
        const std::string slot = SlotName("food", i);
        const TMembers s(m["food"][i++], slot, { "x", "y", "amount" });
        food.X = s.Int32("x");
        food.Y = s.Int32("y");
        food.Amount = s.Int32("amount");
        place(slot, food.X, food.Y);
    }

    const json& random = m["random"];
    if (!random.is_string())
        throw Bad("\"random\" is not a string");
    if (!w.Random.SetState(random.get<std::string>()))
        throw Bad("\"random\" is not a state of the generator");
    w.Elapsed = saved.Step;
    if (read < 2) {
        Flitters::NumberIndividuals(w);
        return saved;
    }
    ReadKnobs(m, w);
    ReadIndividuals(m, w, saved.Step);
    return saved;
}

} // namespace Store
