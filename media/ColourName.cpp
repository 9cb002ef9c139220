/*
 * Maps colour-by choices to option names and back by folding both sides to one spelling before
 * comparing them.
 */
#include "ColourName.h"

namespace Media {

namespace {

    // Lower case with every space and "_" made a "-".
    std::string Folded(std::string_view name)
    {
        std::string folded;
        // Only ASCII capitals are lowered, whatever the locale: "Food Pull" becomes "food-pull".
        for (const char c : name)
            folded += c == ' ' || c == '_' ? '-'
                : c >= 'A' && c <= 'Z'     ? char(c - 'A' + 'a')
                                           : c;
        return folded;
    }

} // namespace

std::string ColourByOption(Render::TColourBy by)
{
    return Folded(Render::ColourByName(by));
}

std::optional<Render::TColourBy> ColourByFromName(std::string_view name)
{
    const std::string folded = Folded(name);
    // The choices are folded too, so Render's list stays the only source of names; a name that
    // matches none gives nullopt.
    for (const Render::TColourBy by : Render::ColourByChoices)
        if (folded == ColourByOption(by))
            return by;
    return std::nullopt;
}

std::string ColourByNames()
{
    std::string names;
    for (const Render::TColourBy by : Render::ColourByChoices)
        names += (names.empty() ? "" : ", ") + ColourByOption(by);
    return names;
}

} // namespace Media
