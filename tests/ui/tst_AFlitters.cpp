// The program body's set-up: the names the desktop sees, the icon and the help file.
#include "AFlitters.h"
#include "Help.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTest>

class tst_AFlitters : public QObject {
    Q_OBJECT

private slots:
    void setUp();
};

void tst_AFlitters::setUp()
{
    AFlitters::SetUpApplication();
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Quorvin ALife Flitters"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("aflitters"));
    QCOMPARE(QApplication::windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    QCOMPARE(Help::HelpFile(), Help::HelpFileFor(QCoreApplication::applicationDirPath()));
    QVERIFY(QDir::isAbsolutePath(Help::HelpFile()));
}

QTEST_MAIN(tst_AFlitters)
#include "tst_AFlitters.moc"
