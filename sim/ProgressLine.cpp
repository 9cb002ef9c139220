/*
 * Redraws one status line in place and takes it away before other text is written. Progress sets
 * Showing and Erase clears it, so Notice and TRowsBesideLine::Write can call Erase at any time,
 * and it prints nothing when no line is up.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <unistd.h>

namespace Sim {

void TProgressLine::Progress(const Engine::TProgress& p)
{
    if (!Line)
        return;
    const double allSteps = double(p.Runs) * double(p.StepsPerRun);
    // A sweep of zero steps is measured by the runs written instead.
    const double part = allSteps > 0 ? double(p.Steps) / allSteps
        : p.Runs                     ? double(p.RunsWritten) / double(p.Runs)
                                     : 1.0;
    char left[32] = "?";
    if (part > 0) {
        // 30 seconds at a quarter done give 30 * 0.75 / 0.25 = 90, shown as 0:01:30. Capping part
        // at 1 keeps the time from going negative before the unsigned cast.
        const auto s
            = static_cast<unsigned long long>(p.Seconds * (1 - std::min(part, 1.0)) / part + 0.5);
        std::snprintf(left, sizeof left, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    }
    std::fprintf(Line, "\raflitters-sim: %llu/%llu runs, %.0f steps/s, %s left\x1b[K",
        static_cast<unsigned long long>(p.RunsWritten), static_cast<unsigned long long>(p.Runs),
        p.Seconds > 0 ? double(p.Steps) / p.Seconds : 0.0, left);
    std::fflush(Line);
    Showing = true;
}

void TProgressLine::Notice(const std::string& message)
{
    if (!Messages)
        return;
    Erase();
    std::fprintf(Messages, "aflitters-sim: %s\n", message.c_str());
    std::fflush(Messages);
}

void TProgressLine::Erase()
{
    if (!Showing)
        return;
    std::fputs("\r\x1b[K", Line);
    std::fflush(Line);
    Showing = false;
}

TRowsBesideLine::TRowsBesideLine(Engine::TRowSink& rows, int rowsFd, TProgressLine& line)
    : Rows(rows), Line(line), SameTerminal(line.Stream() && rowsFd >= 0 && ::isatty(rowsFd) == 1)
{
}

void TRowsBesideLine::Write(std::string_view rows)
{
    if (SameTerminal)
        Line.Erase();
    Rows.Write(rows);
}

} // namespace Sim
