#include "HelpWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QTextBrowser>
#include <QToolBar>

THelpWindow::THelpWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("ALife Flitters Help"));
    resize(640, 560);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Every link comes to LinkClicked, which decides where it opens.
    Browser->setOpenLinks(false);
    setCentralWidget(Browser);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("HelpNavigation"));
    bar->setMovable(false);
    Back = bar->addAction(QStringLiteral("Back"), Browser, &QTextBrowser::backward);
    Back->setObjectName(QStringLiteral("HelpBack"));
    Back->setShortcut(QKeySequence::Back);
    Back->setEnabled(false);
    Forward = bar->addAction(QStringLiteral("Forward"), Browser, &QTextBrowser::forward);
    Forward->setObjectName(QStringLiteral("HelpForward"));
    Forward->setShortcut(QKeySequence::Forward);
    Forward->setEnabled(false);
    connect(Browser, &QTextBrowser::backwardAvailable, Back, &QAction::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, Forward, &QAction::setEnabled);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClicked);
}

void THelpWindow::Open(const QUrl& url)
{
    Browser->setSource(url);
    show();
    raise();
    activateWindow();
}

QUrl THelpWindow::Source() const
{
    return Browser->source();
}

void THelpWindow::LinkClicked(const QUrl& link)
{
    const QUrl target = Browser->source().resolved(link);
    if (target.isLocalFile())
        Browser->setSource(target);
    else
        QDesktopServices::openUrl(target);
}
