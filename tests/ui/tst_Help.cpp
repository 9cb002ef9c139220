// The program's own help window: opened at the contents by Help, Contents and F1, one window
// for all of them, links inside the manual followed with Back and Forward, links to the
// outside handed to the desktop, and a missing manual named in a message.
#include "Help.h"
#include "HelpWindow.h"
#include "Main.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace {

// Stands in for the desktop's opener of outside links.
class TDesktopStandIn : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;

public slots:
    void open(const QUrl& url) { Opened << url; }
};

bool Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QUrl At(const QString& path, const QString& place)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(place);
    return url;
}

} // namespace

class tst_Help : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensAtContents_data();
    void opensAtContents();
    void links_data();
    void links();
    void missingManual();

private:
    // Presses Help the way named: "button", "menu" or "F1".
    void PressHelp(const QString& how);
    THelpWindow* Window() const;
    // Moves the keyboard to the n-th link of the page (from 1) and presses Enter on it.
    void FollowLink(int n);

    std::unique_ptr<QTemporaryDir> Dir;
    QString Manual;
    QString Page;
    std::unique_ptr<TfrmMain> Frm;
    TDesktopStandIn Desktop;
};

void tst_Help::init()
{
    Dir = std::make_unique<QTemporaryDir>();
    Manual = Dir->filePath(QStringLiteral("Aflitters.html"));
    Page = Dir->filePath(QStringLiteral("page.html"));
    QVERIFY(Write(Manual,
        "<html><body><h1 id=\"contents\">Manual</h1>"
        "<p><a href=\"#later\">Later</a> <a href=\"page.html#top\">Page</a> "
        "<a href=\"https://quorvin.example/aflitters\">Home</a></p>"
        "<p style=\"margin-top: 3000px\" id=\"later\">Later part</p></body></html>"));
    QVERIFY(Write(Page, "<html><body><h1 id=\"top\">Other page</h1></body></html>"));
    Help::SetHelpFile(Manual);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &Desktop, "open");
    Frm = std::make_unique<TfrmMain>();
    Frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frm.get()));
}

void tst_Help::cleanup()
{
    Frm.reset();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    Desktop.Opened.clear();
    Help::SetHelpFile({});
}

void tst_Help::PressHelp(const QString& how)
{
    if (how == u"button") {
        QTest::mouseClick(Frm->findChild<QPushButton*>("btnHelp"), Qt::LeftButton);
    } else if (how == u"menu") {
        Frm->findChild<QAction*>("mniContents")->trigger();
    } else {
        Frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Frm.get()));
        QTest::keyClick(Frm->findChild<QWidget*>("barFoodGain"), Qt::Key_F1);
    }
}

THelpWindow* tst_Help::Window() const
{
    const QList<THelpWindow*> windows = Frm->findChildren<THelpWindow*>();
    return windows.size() == 1 ? windows.first() : nullptr;
}

void tst_Help::FollowLink(int n)
{
    auto* browser = Window()->findChild<QTextBrowser*>("HelpBrowser");
    browser->setFocus();
    for (int i = 0; i < n; ++i)
        QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
}

void tst_Help::opensAtContents_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::newRow("Help button") << QStringList { "button" };
    QTest::newRow("Contents in the menu") << QStringList { "menu" };
    QTest::newRow("F1") << QStringList { "F1" };
    QTest::newRow("all three, away from the contents between")
        << QStringList { "button", "F1", "menu", "F1" };
}

// Every press shows the one help window at the manual's contents, whatever it showed before.
void tst_Help::opensAtContents()
{
    QFETCH(QStringList, presses);
    QVERIFY(Frm->findChildren<THelpWindow*>().isEmpty());
    THelpWindow* first = nullptr;
    for (const QString& how : presses) {
        PressHelp(how);
        THelpWindow* window = Window();
        QVERIFY2(window, "not exactly one help window");
        if (!first)
            first = window;
        QCOMPARE(window, first);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->Source(), At(Manual, "contents"));
        QVERIFY(window->findChild<QTextBrowser*>("HelpBrowser")
                    ->toPlainText()
                    .startsWith(QStringLiteral("Manual")));
        FollowLink(2); // to another page, which the next press leaves again
        QCOMPARE(window->Source(), At(Page, "top"));
    }
    QVERIFY(!Frm->findChild<QMessageBox*>("HelpMessage"));
    QVERIFY(Desktop.Opened.isEmpty());
}

void tst_Help::links_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("file"); // empty: the link leaves the manual
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("a place further down") << 1 << "Aflitters.html"
                                          << "later"
                                          << "Manual";
    QTest::newRow("another page of the manual") << 2 << "page.html"
                                                << "top"
                                                << "Other page";
    QTest::newRow("the home page, outside") << 3 << ""
                                            << ""
                                            << "Manual";
}

// Links inside the manual are followed in the window, and Back and Forward retrace them;
// a link to the outside goes to the desktop and the window stays where it was.
void tst_Help::links()
{
    QFETCH(int, link);
    QFETCH(QString, file);
    QFETCH(QString, place);
    QFETCH(QString, text);

    PressHelp(QStringLiteral("button"));
    THelpWindow* window = Window();
    QVERIFY(window);
    auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
    auto* back = window->findChild<QAction*>("HelpBack");
    auto* forward = window->findChild<QAction*>("HelpForward");
    QVERIFY(!back->isEnabled());
    QVERIFY(!forward->isEnabled());
    const QUrl contents = At(Manual, "contents");

    FollowLink(link);
    QVERIFY(browser->toPlainText().startsWith(text));
    if (file.isEmpty()) {
        QCOMPARE(Desktop.Opened, QList<QUrl> { QUrl("https://quorvin.example/aflitters") });
        QCOMPARE(window->Source(), contents);
        QVERIFY(!back->isEnabled());
        return;
    }
    const QUrl target = At(Dir->filePath(file), place);
    QCOMPARE(window->Source(), target);
    QVERIFY(Desktop.Opened.isEmpty());
    QVERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());

    back->trigger();
    QCOMPARE(window->Source(), contents);
    QVERIFY(!back->isEnabled());
    QVERIFY(forward->isEnabled());
    forward->trigger();
    QCOMPARE(window->Source(), target);
    QVERIFY(browser->toPlainText().startsWith(text));
}

// With the manual gone, Help names the missing file and opens no window.
void tst_Help::missingManual()
{
    QVERIFY(QFile::remove(Manual));
    PressHelp(QStringLiteral("F1"));
    QVERIFY(Frm->findChildren<THelpWindow*>().isEmpty());
    auto* message = Frm->findChild<QMessageBox*>("HelpMessage");
    QVERIFY(message);
    QVERIFY(message->isVisible());
    QVERIFY2(
        message->text().contains(QDir::toNativeSeparators(Manual)), qPrintable(message->text()));
}

QTEST_MAIN(tst_Help)
#include "tst_Help.moc"
