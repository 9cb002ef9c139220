/*
 * Appends to the caller's string without clearing it; the text from AppendKeys can be passed to
 * AppendWorld as keys.
 */
#include "JsonLinesRows.h"

#include "NumberText.h"
#include "WorldJson.h"

namespace Engine::JsonLines {

void AppendKeys(std::string& out, const TRun& run)
{
    for (const TKey& key : KeysOf(run)) {
        out += '"';
        out += key.Name;
        out += "\": ";
        // A word takes precedence over both number forms and is the only value quoted.
        if (key.Word) {
            out += '"';
            out += key.Word;
            out += '"';
        } else if (key.IsReal) {
            AppendReal(out, key.Real);
        } else {
            AppendWhole(out, key.Value);
        }
        // The trailing comma lets "step" follow directly in AppendWorld, with or without keys.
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
    out += ", ";
    // The same members, in the same form, as a saved world holds.
    Store::AppendWorldMembers(out, world);
    out += "}\n";
}

} // namespace Engine::JsonLines
