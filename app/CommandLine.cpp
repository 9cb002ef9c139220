/*
 * Turns the argument list into one TCommandLine that says what to do: start the window, print the
 * help or version text, or refuse with a one-line message. Each parse or help request builds a
 * fresh parser with the same options, so no parse leaves state for the next. The checks run in a
 * fixed order (help and version, parse errors, repeats, values, the world's name), and the first
 * fault found is the one reported. Nothing is printed here and the process is not ended; the
 * caller acts on the result.
 */
#include "CommandLine.h"

#include "Suggest.h"
#include "Version.h"

#include <QCommandLineParser>

#include <algorithm>

namespace AFlitters {

namespace {

    // Keeps the option objects beside the parser, so that the same objects which were registered
    // are later used to look up what was given.
    struct TParser {
        QCommandLineParser Parser;
        QCommandLineOption Seed { QStringLiteral("seed"),
            QStringLiteral("Seed of the world's random source, 0 to 4294967295. The first New "
                           "and k steps then give the world of aflitters-sim --seed N --steps k. "
                           "Without it the seed is taken from the clock and printed on stderr."),
            QStringLiteral("N") };
        QCommandLineOption Interval { QStringLiteral("interval"),
            QStringLiteral("Milliseconds between two steps at the Normal speed, %1 to %2 "
                           "(default %3). Fast and Faster keep their places beside it, at a "
                           "tenth and a 150th of it (at least 1 ms).")
                .arg(MinInterval)
                .arg(MaxInterval)
                .arg(DefaultInterval),
            QStringLiteral("MS") };
        QCommandLineOption Help { QStringList { QStringLiteral("h"), QStringLiteral("help") },
            QStringLiteral("Show this text and exit.") };
        QCommandLineOption Version { QStringLiteral("version"),
            QStringLiteral("Show the program's version and exit.") };

        TParser()
        {
            Parser.setApplicationDescription(
                QStringLiteral("ALife Flitters: watch a small population of flitters feed, "
                               "compete and evolve in a garden, and steer it with three "
                               "sliders."));
            // Makes -platform read as the one name "platform". Read as packed single letters it
            // would come out as p, l, a and so on, and could not match the names in
            // ToolkitOptions.
            Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
            Parser.addOption(Seed);
            Parser.addOption(Interval);
            Parser.addOption(Help);
            Parser.addOption(Version);
            // This only describes the argument for the help text; the parser sets no limit on how
            // many are given, so ParseCommandLine counts them.
            Parser.addPositionalArgument(QStringLiteral("WORLD"),
                QStringLiteral("A saved world to open at start (as Game > Open World... does)."),
                QStringLiteral("[WORLD]"));
        }
    };

    // Control characters the message would echo from the arguments, escaped: the message
    // stays one line and cannot drive the terminal.
    QString Printable(const QString& text)
    {
        // For example, a line feed in an argument comes out as the four characters \x0a.
        QString out;
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
        return out;
    }

    // A whole number in digits only (no sign, no white space), at most high; none otherwise.
    std::optional<qulonglong> Digits(const QString& text, qulonglong high)
    {
        // The conversion alone is too lenient: it takes "+5" or " 5", which the digit test turns
        // away. A number too large for the type clears ok. Leading zeros pass, so "007" gives 7.
        bool ok = false;
        const qulonglong value = text.toULongLong(&ok);
        const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        if (!ok || !digits || value > high)
            return std::nullopt;
        return value;
    }

    // Options the windowing toolkit takes out of the arguments for itself (Qt's
    // QGuiApplication and QApplication, X11 included).
    const QStringList& ToolkitOptions()
    {
        // Written without dashes, as the parser reports unknown names.
        static const QStringList names { QStringLiteral("platform"),
            QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
            QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"),
            QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
            QStringLiteral("qwindowtitle"), QStringLiteral("title"), QStringLiteral("qwindowicon"),
            QStringLiteral("icon"), QStringLiteral("style"), QStringLiteral("stylesheet"),
            QStringLiteral("widgetcount"), QStringLiteral("reverse"), QStringLiteral("session"),
            QStringLiteral("display"), QStringLiteral("name"), QStringLiteral("dialogs"),
            QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("visual"),
            QStringLiteral("ncols"), QStringLiteral("cmap"), QStringLiteral("sync") };
        return names;
    }

    // An unknown option named as the runner names one, with the program's option closest to
    // it where one is close enough to be what was meant.
    QString UnknownOption(const QString& name)
    {
        // The parser gives the name bare, so the dashes are put back to compare it like with like;
        // -sed is therefore reported as --sed.
        const std::string given = "--" + name.toStdString();
        static const std::vector<std::string_view> names { "--seed", "--interval", "--help",
            "--version" };
        const auto close = Engine::ClosestName(given, names);
        return QStringLiteral("unknown option %1").arg(QString::fromStdString(given))
            + (close ? QStringLiteral(" (did you mean %1?)")
                           .arg(QLatin1String(names[*close].data(), qsizetype(names[*close].size())))
                     : QStringLiteral(" (see --help)"));
    }

    TCommandLine Refused(const QString& message, bool onlyUnknown = false)
    {
        // Starts from a new result, so a seed or interval already read is dropped. Escaping the
        // finished message here lets callers insert raw arguments.
        TCommandLine line;
        line.Action = TCommandLine::Refuse;
        line.Message = Printable(message);
        line.OnlyUnknownOptions = onlyUnknown;
        return line;
    }

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    TParser p;
    // A false result does not stop the work: options that were recognised can still be asked for,
    // which the help and version test below relies on.
    const bool parsed = p.Parser.parse(arguments);
    // --help and --version win over anything else on the line, so that help2man and a
    // confused user always get them.
    TCommandLine line;
    if (p.Parser.isSet(p.Help) || p.Parser.isSet(p.Version)) {
        line.Action = p.Parser.isSet(p.Help) ? TCommandLine::ShowHelp : TCommandLine::ShowVersion;
        return line;
    }
    if (!parsed) {
        // Stays empty when the fault is another one, such as --seed with no value after it; the
        // parser's own error text is used then.
        const QStringList unknown = p.Parser.unknownOptionNames();
        // The name test matters because all_of is true for an empty list. This return also comes
        // before the count of worlds: in "-platform offscreen" the second word still looks like a
        // WORLD until the toolkit has removed both.
        const bool toolkits = !unknown.isEmpty()
            && std::all_of(unknown.begin(), unknown.end(),
                [](const QString& name) { return ToolkitOptions().contains(name); });
        if (!toolkits && !unknown.isEmpty())
            return Refused(UnknownOption(unknown.first()));
        return Refused(p.Parser.errorText() + QStringLiteral(" (see --help)"), toolkits);
    }

    // Asking for a single value would quietly give the last one, so "--seed 1 --seed 2" is
    // refused, as is the same value twice.
    for (const QCommandLineOption* option : { &p.Seed, &p.Interval })
        if (p.Parser.values(*option).size() > 1)
            return Refused(QStringLiteral("--%1 is given more than once").arg(option->names()[0]));
    if (p.Parser.isSet(p.Seed)) {
        const QString value = p.Parser.value(p.Seed);
        // The limit is the largest 32-bit unsigned value, so the cast below loses nothing.
        const auto seed = Digits(value, 4294967295ull);
        if (!seed)
            return Refused(
                QStringLiteral("--seed takes a whole number from 0 to 4294967295, not \"%1\"")
                    .arg(value));
        line.Seed = static_cast<std::uint32_t>(*seed);
    }
    if (p.Parser.isSet(p.Interval)) {
        const QString value = p.Parser.value(p.Interval);
        const auto interval = Digits(value, MaxInterval);
        // Digits has already applied the upper limit, so only the lower one is left: 9 is refused,
        // 10 and 10000 pass, 10001 gives no value. The user's text is inserted last, so a "%1"
        // inside it is not taken for a placeholder.
        if (!interval || *interval < MinInterval)
            return Refused(QStringLiteral("--interval takes a whole number of milliseconds from "
                                          "%1 to %2, not \"%3\"")
                               .arg(MinInterval)
                               .arg(MaxInterval)
                               .arg(value));
        line.Interval = static_cast<int>(*interval);
    }
    const QStringList worlds = p.Parser.positionalArguments();
    // The two names go in through one arg call, so a "%3" within the first is not replaced by the
    // second.
    if (worlds.size() > 1)
        return Refused(QStringLiteral("one saved world at most, not %1 (\"%2\", \"%3\", ...)")
                           .arg(worlds.size())
                           .arg(worlds[0], worlds[1]));
    if (!worlds.isEmpty()) {
        // An empty World means that none was asked for, so letting "" through would start the
        // window without a word about it.
        if (worlds[0].isEmpty())
            return Refused(QStringLiteral("WORLD takes a file name, not \"\""));
        line.World = worlds[0];
    }
    // Action is still StartWindow here, and options not given keep their defaults.
    return line;
}

QString HelpText()
{
    TParser p;
    // The parser's usage line names the program by the path it was started with; help2man
    // and the manual want its name.
    QString text = p.Parser.helpText();
    // Only the first line is replaced; the rest is kept from its line break on, so none has to be
    // added.
    const qsizetype end = text.indexOf(u'\n');
    return QStringLiteral("Usage: aflitters [--seed N] [--interval MS] [WORLD]")
        + (end < 0 ? QString() : text.mid(end));
}

QString VersionText()
{
    return QStringLiteral("aflitters %1\n").arg(QLatin1String(Version));
}

} // namespace AFlitters
