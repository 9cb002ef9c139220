#include "AFlitters.h"

#include "About.h"
#include "CommandLine.h"
#include "Help.h"
#include "Main.h"
#include "Version.h"

#include <QApplication>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace AFlitters {

void SetUpApplication()
{
    // As the application's name the title is also its display name; set as the display
    // name instead, Qt would append it to every window caption.
    QApplication::setApplicationName(QLatin1String(ApplicationTitle));
    QApplication::setApplicationVersion(QLatin1String(Version));
    QGuiApplication::setDesktopFileName(QLatin1String(DesktopFileName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    Help::SetHelpFile(Help::HelpFileFor(QApplication::applicationDirPath()));
}

void Apply(const TCommandLine& line, TfrmMain& frm, QTextStream& err)
{
    if (line.Seed)
        frm.SetSeed(*line.Seed);
    frm.SetInterval(line.Interval);
    // An opened world goes on with its own saved random source; the clock's seed is used,
    // and so worth printing, only where no world was opened.
    const bool opened = !line.World.isEmpty() && frm.OpenWorld(line.World);
    if (!line.Seed && !opened)
        err << "seed: " << frm.Seed() << Qt::endl;
}

namespace {

    // Prints what the command line asks for instead of a window, or a refusal; the result is
    // the exit status, or none when the program goes on.
    std::optional<int> Answer(const TCommandLine& line)
    {
        switch (line.Action) {
        case TCommandLine::ShowHelp:
            QTextStream(stdout) << HelpText();
            return 0;
        case TCommandLine::ShowVersion:
            QTextStream(stdout) << VersionText();
            return 0;
        case TCommandLine::Refuse:
            QTextStream(stderr) << "aflitters: " << line.Message << Qt::endl;
            return 2;
        case TCommandLine::StartWindow:
            break;
        }
        return std::nullopt;
    }

} // namespace

int Run(int& argc, char** argv)
{
    // Help, version and bad arguments are answered before there is any window, so that they
    // work without a display.
    {
        QCoreApplication core(argc, argv);
        const TCommandLine line = ParseCommandLine(QCoreApplication::arguments());
        if (!(line.Action == TCommandLine::Refuse && line.OnlyUnknownOptions))
            if (const auto status = Answer(line))
                return *status;
    }
    QApplication application(argc, argv);
    SetUpApplication();
    // The toolkit has taken its own options out of the arguments by now.
    const TCommandLine line = ParseCommandLine(QApplication::arguments());
    if (const auto status = Answer(line))
        return *status;
    TfrmMain frmMain;
    TAboutBox AboutBox;
    frmMain.SetAboutBox(&AboutBox);
    frmMain.show();
    // After show: a refusal of the world is a message over the window.
    QTextStream err(stderr);
    Apply(line, frmMain, err);
    return QApplication::exec();
}

} // namespace AFlitters
