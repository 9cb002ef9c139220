// Preloaded into an installed program by the install tests (LD_PRELOAD): once the window is
// up it presses F1 there, prints the address Help hands to the viewer and chooses Exit. A URL
// handler for file: stands in for the viewer, so none starts. Without an address (the manual
// was not found) it prints why and ends the program with status 1.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

class TViewerStandIn : public QObject {
    Q_OBJECT

public:
    QUrl Opened;

public slots:
    void open(const QUrl& url) { Opened = url; }
};

void Fail(const char* why)
{
    std::fprintf(stderr, "help probe: %s\n", why);
    QCoreApplication::exit(1);
}

void PressF1()
{
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"TfrmMain")
            window = w;
    if (!window)
        return Fail("no main window");
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return Fail("the main window did not become active");

    TViewerStandIn viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    QTest::keyClick(window, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    if (viewer.Opened.isEmpty()) {
        const auto* message = window->findChild<QMessageBox*>(QStringLiteral("HelpMessage"));
        return Fail(message ? qPrintable(message->text()) : "F1 opened nothing");
    }
    std::printf("help: %s\n", qPrintable(viewer.Opened.toString()));
    std::fflush(stdout);
    window->findChild<QAction*>(QStringLiteral("mniExit"))->trigger();
}

// Runs in each application object's constructor; the window is shown before the event loop.
// The program may first make a plain QCoreApplication for its command line: that one goes
// before its loop runs, taking the timer along, so only the QApplication's fires.
void Install()
{
    QTimer::singleShot(0, QCoreApplication::instance(), PressF1);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)

#include "HelpProbe.moc"
