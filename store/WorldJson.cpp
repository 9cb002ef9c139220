/*
 * Turns a world into JSON text by appending to one string. WriteDocument lays out the whole
 * document and calls WriteMembers for the part that AppendWorldMembers also gives alone. Both call
 * a hook after each flitter, food item or individual: WorldText passes one that does nothing and
 * returns the full string, while WriteWorld passes one that hands the string on and empties it
 * once it is long enough. The two therefore give the same bytes, and a change of layout belongs in
 * the shared functions.
 */
#include "WorldJson.h"

#include "Version.h"

#include <charconv>

namespace Store {

namespace {

    // to_chars ignores the locale, so the decimal point stays a point, and it gives a double the
    // shortest digits that read back to the same value. 32 bytes hold the longest results, 20
    // characters for a 64-bit integer and 24 for a double, so ec is not looked at.
    template <typename T> void AppendNumber(std::string& out, T v)
    {
        char buf[32];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, static_cast<std::size_t>(ptr - buf));
    }

    // For signed and narrower integers, which widen unchanged. Unsigned 64-bit values go to
    // AppendNumber directly, since those above 9223372036854775807 would come out negative here.
    void AppendInt(std::string& out, std::int64_t value)
    {
        AppendNumber(out, value);
    }

    // A whole value gets no fraction: 1.0 is written as 1, 0.25 as 0.25.
    void AppendReal(std::string& out, double value)
    {
        AppendNumber(out, value);
    }

    void AppendFlitter(std::string& out, const Flitters::TFlitter& f)
    {
        out += "{\"x\": ";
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

    void AppendFood(std::string& out, const Flitters::TFood& food)
    {
        out += "{\"x\": ";
        AppendInt(out, food.X);
        out += ", \"y\": ";
        AppendInt(out, food.Y);
        out += ", \"amount\": ";
        AppendInt(out, food.Amount);
        out += '}';
    }

    void AppendIndividual(std::string& out, const Flitters::TIndividual& who)
    {
        const std::pair<const char*, std::uint64_t> fields[] = { { "id", who.Id },
            { "parent", who.Parent }, { "blend_parent", who.BlendParent },
            { "generation", who.Generation }, { "born", who.Born }, { "meals", who.Meals },
            { "children", who.Children } };
        // The first separator also opens the object, and later ones put the comma in: id 7 and
        // parent 3 give {"id": 7, "parent": 3 and so on.
        const char* separator = "{\"";
        for (const auto& [name, value] : fields) {
            out += separator;
            separator = ", \"";
            out += name;
            out += "\": ";
            AppendNumber(out, value);
        }
        out += '}';
    }

    // The world's members as AppendWorldMembers writes them; full() is asked after each slot
    // and may take the text written so far.
    template <typename TFull>
    void WriteMembers(std::string& out, const Flitters::TWorld& world, const TFull& full)
    {
        // Starts without a brace or comma and ends at the food list's bracket, so the caller
        // supplies what goes around the members.
        out += "\"step_count\": ";
        AppendInt(out, world.StepCount);
        out += ", \"food_centre\": [";
        AppendInt(out, world.FoodCentre.X);
        out += ", ";
        AppendInt(out, world.FoodCentre.Y);
        out += "], \"flitters\": [";
        const char* separator = "";
        for (const Flitters::TFlitter& f : world.Population) {
            out += separator;
            separator = ", ";
            AppendFlitter(out, f);
            // Called only after a whole slot. The hook may empty out, so whether a comma is due is
            // kept in separator and not read from the text.
            full(out);
        }
        out += "], \"food\": [";
        separator = "";
        for (const Flitters::TFood& food : world.Food) {
            out += separator;
            separator = ", ";
            AppendFood(out, food);
            full(out);
        }
        out += ']';
    }

    template <typename TFull>
    void WriteDocument(
        std::string& out, const Flitters::TWorld& world, std::uint64_t step, const TFull& full)
    {
        // The strings put between quotes in this function are not escaped, so they must hold no
        // quote, backslash or control character.
        out += "{\"format\": \"";
        out += FormatName;
        out += "\", \"version\": ";
        AppendInt(out, FormatVersion);
        out += ", \"written_by\": \"";
        out += WrittenByThis();
        out += '"';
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
        AppendNumber(out, step);
        out += ", ";
        WriteMembers(out, world, full);
        // A world made by hand without its individuals is saved as the step would number them.
        const bool numbered = world.Individuals.size() == world.Population.size();
        out += ", \"individuals\": [";
        const char* separator = "";
        for (std::size_t i = 0; i < world.Population.size(); ++i) {
            out += separator;
            separator = ", ";
            AppendIndividual(
                out, numbered ? world.Individuals[i] : Flitters::NumberedIndividual(world, i));
            full(out);
        }
        out += "], \"next_id\": ";
        // Goes with the choice made for the list: three flitters without matching individuals give
        // a next_id of 4, whatever NextId holds.
        AppendNumber(out, numbered ? world.NextId : world.Population.size() + 1);
        out += ", \"random\": \"";
        out += world.Random.State();
        out += "\"}\n";
    }

} // namespace

std::string WrittenByThis()
{
    return std::string("ALife Flitters ") + AFlitters::Version;
}

void AppendWorldMembers(std::string& out, const Flitters::TWorld& world)
{
    WriteMembers(out, world, [](std::string&) {});
}

std::string WorldText(const Flitters::TWorld& world, std::uint64_t step)
{
    std::string out;
    // Only an estimate to spare reallocations: 1000 flitters and 200 food items reserve 200192
    // bytes, and the string grows if the text is longer.
    out.reserve(8192 + 160 * (world.Population.size() + world.Food.size()));
    WriteDocument(out, world, step, [](std::string&) {});
    return out;
}

void WriteWorld(const Flitters::TWorld& world, std::uint64_t step,
    const std::function<void(std::string_view)>& out)
{
    // Text is handed over at the first slot that brings it to 65536 bytes or more: at 65500 it
    // waits, and a slot of 120 sends 65620. The extra room reserved lets that last slot fit
    // without growing the string. The view given to out is good only during the call, as the
    // string is then cleared and reused.
    constexpr std::size_t piece = std::size_t { 1 } << 16;
    std::string text;
    text.reserve(piece + 16384);
    WriteDocument(text, world, step, [&](std::string& t) {
        if (t.size() >= piece) {
            out(t);
            t.clear();
        }
    });
    // The rest, never empty because the document's closing members follow the last hook call; a
    // small world goes out in this one call.
    out(text);
}

} // namespace Store
