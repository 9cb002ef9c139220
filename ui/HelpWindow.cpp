#include "HelpWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>

namespace {

// The size the window opens at where the screen has room for it.
constexpr QSize PreferredSize(640, 560);

// Lets the lines of preformatted blocks (the manual's command examples) wrap at the window's
// width too, so no page needs a horizontal scroll bar.
void WrapEveryLine(QTextDocument* document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().nonBreakableLines())
            continue;
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setNonBreakableLines(false);
        cursor.setBlockFormat(format);
    }
}

} // namespace

THelpWindow::THelpWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("ALife Flitters Help"));
    resize(PreferredSize);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Words wrap at the window's width, and a word longer than a line (a long option list in
    // a table) is broken anywhere rather than widening the page.
    Browser->setLineWrapMode(QTextEdit::WidgetWidth);
    Browser->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(Browser, &QTextBrowser::sourceChanged, this,
        [this] { WrapEveryLine(Browser->document()); });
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

void THelpWindow::FitScreen()
{
    // The screen of the window that asks for help, or else the primary one.
    const QWidget* from = parentWidget() ? parentWidget()->window() : this;
    QScreen* screen = from->screen();
    if (!screen)
        return;
    // Room for the frame that the window manager adds around the window's own area.
    const QRect room = screen->availableGeometry().marginsRemoved(QMargins(8, 32, 8, 8));
    setGeometry(QStyle::alignedRect(
        layoutDirection(), Qt::AlignCenter, PreferredSize.boundedTo(room.size()), room));
}

void THelpWindow::Open(const QUrl& url)
{
    Browser->setSource(url);
    if (!isVisible())
        FitScreen();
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
