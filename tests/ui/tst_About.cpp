// The About box: a fixed, modal dialog with the program's name, version, icon and contacts.
#include "About.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Checks a freshly built TAboutBox against fixed numbers and texts: first the dialog with its
// panel, icon and button, then one label for each row of a data table, and last that the Return
// key closes it. The first two tests read properties without showing the box; the key test alone
// runs it, in a modal loop. Each test builds its own box, so none depends on what another did.
class tst_About : public QObject {
    Q_OBJECT

private slots:
    void dialog();
    void controls_data();
    void controls();
    void enterPressesOk();
};

void tst_About::dialog()
{
    TAboutBox about;
    QCOMPARE(about.objectName(), QStringLiteral("AboutBox"));
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(352, 213));
    QCOMPARE(about.minimumSize(), about.maximumSize()); // not resizable
    QVERIFY(about.isModal());
    QVERIFY(!about.isVisible());
    QCOMPARE(about.font().pointSize(), 8);
    auto* panel = about.findChild<QFrame*>("Panel1");
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(8, 8, 337, 161));
    QCOMPARE(panel->frameShape(), QFrame::Box);
    QCOMPARE(panel->frameShadow(), QFrame::Sunken); // lowered outside, raised inside
    auto* icon = about.findChild<QLabel*>("ProgramIcon");
    QCOMPARE(icon->parentWidget(), panel);
    QCOMPARE(icon->geometry(), QRect(16, 16, 32, 32));
    QVERIFY(icon->hasScaledContents());
    QVERIFY(!icon->pixmap().isNull());
    QCOMPARE(icon->pixmap().size(), QSize(32, 32));
    auto* ok = about.findChild<QPushButton*>("OKButton");
    QCOMPARE(ok->parentWidget(), &about);
    QCOMPARE(ok->geometry(), QRect(135, 180, 75, 25));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
}

// The row name is also the object name by which controls() finds the label, so a renamed label
// needs its row renamed too. The size is a lower bound and not an exact one, since the font
// decides how much room the text takes.
void tst_About::controls_data()
{
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::newRow("ProductName") << QPoint(88, 16) << QSize(141, 20) << "Quorvin ALife Flitters"
                                 << 12;
    QTest::newRow("Version") << QPoint(88, 40) << QSize(53, 13)
                             << "Version " AFLITTERS_EXPECTED_VERSION << 8;
    QTest::newRow("Copyright") << QPoint(8, 80) << QSize(155, 13)
                               << "Copyright \u00a9 2026 the ALife Flitters developers" << 8;
    QTest::newRow("Comments") << QPoint(8, 104) << QSize(72, 13) << "Additional info: " << 8;
    QTest::newRow("Label1") << QPoint(24, 120) << QSize(93, 13) << "flitters@quorvin.example" << 8;
    QTest::newRow("Label2") << QPoint(24, 136) << QSize(293, 13)
                            << "https://quorvin.example/aflitters" << 8;
}

// Each label in the panel at its place with its text, grown to fit it inside the panel.
void tst_About::controls()
{
    QFETCH(QPoint, place);
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(int, points);

    TAboutBox about;
    auto* label = about.findChild<QLabel*>(QTest::currentDataTag());
    QVERIFY(label);
    QCOMPARE(label->parentWidget()->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(label->pos(), place);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->font().pointSize(), points);
    QVERIFY(label->width() >= size.width());
    QVERIFY(label->height() >= size.height());
    QVERIFY(label->fontMetrics().horizontalAdvance(text) <= label->width());
    // QRect::right() is x + width - 1, so a label at x 88 that is 141 wide ends at 228, inside a
    // panel 337 wide.
    QVERIFY(label->geometry().right() < label->parentWidget()->width());
    const QColor ink = label->palette().color(QPalette::Active, QPalette::WindowText);
    if (label->objectName() == u"Label2")
        QCOMPARE(ink, QColor(0, 0, 255));
    else
        QVERIFY(ink != QColor(0, 0, 255));
}

void tst_About::enterPressesOk()
{
    TAboutBox about;
    // exec() blocks until the box closes, so the key press is queued beforehand and runs inside
    // exec()'s own event loop, once the box is exposed and can take keys.
    QTimer::singleShot(0, &about, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_Return);
    });
    // Return goes to the default button, OK, so exec() must come back with Accepted and not
    // Rejected.
    QCOMPARE(about.exec(), int(QDialog::Accepted));
}

QTEST_MAIN(tst_About)
#include "tst_About.moc"
