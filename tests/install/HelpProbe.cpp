// Preloaded into an installed program by the install tests (LD_PRELOAD): once the window is
// up it presses F1 there, prints the address the program's own help window shows and chooses
// Exit. The help window must show the manual itself; a URL handler for file: catches the
// manual being handed to the desktop instead. Without a help window showing the manual (it
// was not found, say) it prints why and ends the program with status 1.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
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

    TViewerStandIn desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    QTest::keyClick(window, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    if (!desktop.Opened.isEmpty())
        return Fail("the manual went to the desktop's viewer, not the program's help window");
    const auto* help = window->findChild<QWidget*>(QStringLiteral("HelpWindow"));
    const auto* browser
        = help ? help->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser")) : nullptr;
    if (!browser || !help->isVisible()) {
        const auto* message = window->findChild<QMessageBox*>(QStringLiteral("HelpMessage"));
        return Fail(message ? qPrintable(message->text()) : "F1 opened no help window");
    }
    // The manual's own title, read from the installed file, shows at the top of the contents.
    if (!browser->toPlainText().startsWith(QStringLiteral("ALife Flitters Help")))
        return Fail("the help window does not show the manual");
    std::printf("help: %s\n", qPrintable(browser->source().toString()));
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
