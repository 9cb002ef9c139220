#include "JsonLinesRows.h"

#include "NumberText.h"

namespace Engine::JsonLines {

void AppendKeys(std::string& out, const TRun& run)
{
    for (const TKey& key : KeysOf(run)) {
        out += '"';
        out += key.Name;
        out += "\": ";
        AppendWhole(out, key.Value);
        out += ", ";
    }
}

void AppendWorld(
    std::string& out, const Flitters::TWorld& world, std::uint64_t step, std::string_view keys)
{
    out += '{';
    out += keys;
    out += "\"step\": ";
    AppendWhole(out, static_cast<std::int64_t>(step));
    out += ", \"step_count\": ";
    AppendWhole(out, world.StepCount);
    out += ", \"food_centre\": [";
    AppendWhole(out, world.FoodCentre.X);
    out += ", ";
    AppendWhole(out, world.FoodCentre.Y);
    out += "], \"flitters\": [";
    for (std::size_t i = 0; i < world.Population.size(); ++i) {
        const auto& f = world.Population[i];
        out += i ? ", {\"x\": " : "{\"x\": ";
        AppendWhole(out, f.X);
        out += ", \"y\": ";
        AppendWhole(out, f.Y);
        out += ", \"health\": ";
        AppendWhole(out, f.Health);
        out += ", \"age\": ";
        AppendWhole(out, f.Age);
        out += ", \"strength\": ";
        AppendReal(out, f.Strength);
        out += ", \"food_pull\": ";
        AppendReal(out, f.FoodPull);
        out += ", \"centre_pull\": ";
        AppendReal(out, f.CentrePull);
        out += '}';
    }
    out += "], \"food\": [";
    for (std::size_t j = 0; j < world.Food.size(); ++j) {
        const auto& food = world.Food[j];
        out += j ? ", {\"x\": " : "{\"x\": ";
        AppendWhole(out, food.X);
        out += ", \"y\": ";
        AppendWhole(out, food.Y);
        out += ", \"amount\": ";
        AppendWhole(out, food.Amount);
        out += '}';
    }
    out += "]}\n";
}

} // namespace Engine::JsonLines
