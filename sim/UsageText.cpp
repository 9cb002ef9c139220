/*
 * Builds the help and version texts of the command line as plain strings; nothing here prints.
 * UsageText walks the groups of OptionGroups in order and lays each option out with its name and
 * value on the left and a wrapped description on the right. The options come from the table alone,
 * while the introduction and the list of exit statuses are written out here and must be kept in
 * step with the program by hand.
 */
#include "UsageText.h"

#include "OptionTable.h"
#include "Version.h"

#include <string_view>

namespace Sim {

namespace {

    // Words of text, wrapped to lines of at most `width` characters after `indent` spaces; the
    // first line goes on after `first` characters already written.
    std::string Wrapped(
        std::string_view text, std::size_t indent, std::size_t first, std::size_t width = 79)
    {
        std::string out;
        std::size_t column = first;
        bool lineStart = true;
        for (std::size_t at = 0; at < text.size();) {
            const auto space = std::min(text.find(' ', at), text.size());
            const std::string_view word = text.substr(at, space - at);
            at = space + 1;
            // The 1 is the space before the word: at column 70 a word of 8 characters still fits
            // in 79, one of 9 moves down. A word wider than the line is not split, since a new
            // line takes its first word whatever its length.
            if (!lineStart && column + 1 + word.size() > width) {
                out += '\n';
                out.append(indent, ' ');
                column = indent;
                lineStart = true;
            }
            if (!lineStart) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
            lineStart = false;
        }
        return out + '\n';
    }

} // namespace

std::string UsageText()
{
    constexpr std::size_t column = 18; // where the descriptions start
    std::string text = "Usage: aflitters-sim [options]\n"
        + Wrapped("Runs the ALife Flitters population model without a window and prints one "
                  "row after set-up (step 0) and one after every K-th step.",
            0, 0);
    for (const TGroup& group : OptionGroups()) {
        text += '\n';
        text += group.Heading;
        text += ":\n";
        if (group.Intro)
            text += "  " + Wrapped(group.Intro, 2, 2);
        for (const TOptionDef& option : group.Options) {
            std::string head = std::string("  ") + option.Name;
            if (option.Value)
                head += std::string(" ") + option.Value;
            // At least two spaces part the head from its description, so a head of 16 characters
            // shares the line and one of 17 stands alone above it.
            if (head.size() + 2 > column) {
                text += head + "\n" + std::string(column, ' ');
            } else {
                text += head + std::string(column - head.size(), ' ');
            }
            text += Wrapped(option.Help, column, column);
        }
    }
    text += "\nExit status:\n"
            "  0    the rows were written\n"
            "  1    the rows could not be written (a message says why)\n"
            "  2    bad input (a message names the option)\n"
            "  129  stopped by SIGHUP (the terminal or session closed)\n"
            "  130  stopped by SIGINT (Ctrl-C)\n"
            "  131  stopped by SIGQUIT\n"
            "  143  stopped by SIGTERM\n";
    return text;
}

std::string VersionText()
{
    return std::string("aflitters-sim ") + AFlitters::Version + "\n";
}

} // namespace Sim
