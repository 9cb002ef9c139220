// The help window on screens of several sizes: it opens inside the screen's available area,
// at its usual size where there is room, and the manual's pages wrap at its width, so no page
// needs a horizontal scroll bar.
#include "HelpWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

class tst_HelpWindow : public QObject {
    Q_OBJECT

private slots:
    void fitsTheScreen_data();
    void fitsTheScreen();
};

void tst_HelpWindow::fitsTheScreen_data()
{
    // The screens of small-screens.json, whose sizes are in logical pixels: a screen of
    // 1920 x 1000 pixels at scale 2 is 960 x 500.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("1024 x 600 at scale 1") << "small-1" << QSize(640, 560);
    QTest::newRow("1920 x 1000 at scale 2") << "small-2" << QSize(640, 460);
    QTest::newRow("1920 x 1200 at scale 1") << "large-1" << QSize(640, 560);
}

void tst_HelpWindow::fitsTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(QSize, expected);
    QScreen* on = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == screen)
            on = s;
    QVERIFY2(on, "the test needs the screens of tests/ui/small-screens.json");

    QWidget owner;
    owner.setScreen(on);
    owner.move(on->geometry().topLeft());
    owner.resize(200, 100);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QCOMPARE(owner.screen(), on);

    auto* help = new THelpWindow(&owner);
    help->setWindowFlag(Qt::Window);
    QUrl manual = QUrl::fromLocalFile(QStringLiteral(AFLITTERS_MANUAL));
    manual.setFragment(QStringLiteral("contents"));
    help->Open(manual);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->size(), expected);
    const QRect area = on->availableGeometry();
    QVERIFY2(area.contains(help->frameGeometry()), "the help window reaches off the screen");

    // Every place of the manual, shown at the window's width, fits it.
    auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
    QVERIFY(browser->toPlainText().contains(QStringLiteral("aflitters-sim")));
    const qreal width = browser->viewport()->width();
    QVERIFY2(browser->document()->idealWidth() <= width,
        qPrintable(QStringLiteral("the page is %1 wide in a view of %2")
                       .arg(browser->document()->idealWidth())
                       .arg(width)));
    QCOMPARE(browser->horizontalScrollBar()->maximum(), 0);
}

QTEST_MAIN(tst_HelpWindow)
#include "tst_HelpWindow.moc"
