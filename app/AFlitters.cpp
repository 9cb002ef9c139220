#include "AFlitters.h"

#include "About.h"
#include "Help.h"
#include "Main.h"
#include "Version.h"

#include <QApplication>
#include <QIcon>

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

int Run(int& argc, char** argv)
{
    QApplication application(argc, argv);
    SetUpApplication();
    TfrmMain frmMain;
    TAboutBox AboutBox;
    frmMain.SetAboutBox(&AboutBox);
    frmMain.show();
    return application.exec();
}

} // namespace AFlitters
