// The main window: its layout, run control, refresh, sliders, status line, About and Help.
#include "About.h"
#include "Help.h"
#include "Main.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "Canvas.h"
#include "OsLine.h"
#include "SliderInput.h"
#include "TimerTicks.h"

#include <memory>
#include <numeric>
#include <tuple>

using OsLine::TImage;
using OsLine::TOsLine;

namespace {

// A command as the user gives it: by button or by menu; "tick" is one timer tick.
void Do(TfrmMain& frm, const QString& command, bool viaMenu)
{
    // Each command maps to a button's and a menu action's object name. "pause" and "start" share
    // one pair because a single control toggles, so the word used merely makes a test readable:
    // "start" given while the game runs would pause it.
    static const QHash<QString, QPair<const char*, const char*>> controls {
        { "new", { "btnReset", "mniNew" } },
        { "pause", { "btnStartStop", "mniStartStop" } },
        { "start", { "btnStartStop", "mniStartStop" } },
        { "step", { "btnStep", "mniStep" } },
    };
    // A tick has no button or menu entry, so it goes straight to the step timer and viaMenu has no
    // effect on it.
    if (command == u"tick") {
        Timeout(frm.StepTimer());
        return;
    }
    // An unknown command yields a pair of null pointers, which the check turns into a failure
    // naming the command. The check returns from this helper alone, and the calling test carries
    // on with its next statement.
    const auto names = controls.value(command);
    QVERIFY2(names.first, qPrintable(command));
    // A disabled action ignores trigger() and a disabled button ignores the click. The rows that
    // pause or step an idle game count on this, so neither path may call the window's handlers
    // directly.
    if (viaMenu)
        frm.findChild<QAction*>(names.second)->trigger();
    else
        QTest::mouseClick(frm.findChild<QPushButton*>(names.first), Qt::LeftButton);
}

// New, then the flitters in a row at y 150 (age 9, health 50) and the food in a row at
// y 180 (amount 20), apart from each other, for the tests to place single figures among.
Flitters::TWorld& NewWorldInRows(TfrmMain& frm)
{
    // New must come first, since it makes the world whose slots are then overwritten.
    Do(frm, "new", false);
    Flitters::TWorld& w = frm.World();
    // The values are X, Y, health, age, strength, centre pull and food pull, in that order.
    // Flitter 0 covers x 10 to 14 and flitter 1 starts at 22, which leaves seven free columns
    // between neighbours.
    for (std::size_t i = 0; i < w.Population.size(); ++i)
        w.Population[i] = { 10 + 12 * int(i), 150, 50, 9, 0.5, 0.0, 0.0 };
    // Food squares are 4 wide and 10 apart: item 0 covers x 5 to 8, item 1 starts at 15. Rows 180
    // to 183 lie clear of the flitters' rows 150 to 154.
    for (std::size_t j = 0; j < w.Food.size(); ++j)
        w.Food[j] = { 5 + 10 * int(j), 180, 20 };
    // The reference is to the window's own world, so what a test writes through it shows at the
    // next FormPaint().
    return w;
}

// Reads a display by object name. The name has to match exactly, odd capitals as in "edtavgHealth"
// included, because findChild gives null for a name it does not find.
QString Text(TfrmMain& frm, const char* name)
{
    return frm.findChild<QLineEdit*>(name)->text();
}

} // namespace

// Drives a real main window through its buttons, menus, sliders and timer, and compares what it
// shows with the world behind it. Qt Test runs init() and cleanup() around every data row, so a
// row starts from a freshly made, idle window and rows cannot influence each other through it. The
// _data slots supply the rows, and in several of them the row's tag doubles as the object name to
// look up. Tests that need a game start with the "new" command, and step it with ticks they
// deliver themselves instead of waiting for the timer.
class tst_Main : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void labelsKeepApart();
    void creationOrderAndTooltips();
    void sliders_data();
    void sliders();
    void tabOrder();
    void menu_data();
    void menu();

    void runControl_data();
    void runControl();
    void timerSteps();
    void pauseStepStepResume();
    void firstRefreshAfterNew();
    void refreshShowsTheModel();
    void newKeepsBestsAndCharts();
    void growUpMessage_data();
    void growUpMessage();
    void garden();
    void gardenAndChartsAtDevicePixelRatio();
    void gardenTooltip_data();
    void gardenTooltip();

    void sliderMoves_data();
    void sliderMoves();
    void programmaticSetValueIsNoMove();
    void statusTipsKeepMessage();

    void aboutIsModalWhileTicksGoOn();
    void help_data();
    void help();
    void helpFileBesideProgram();
    void exitCloses_data();
    void exitCloses();

private:
    // Null while a _data slot runs, because Qt Test calls those before init(). Rows therefore hold
    // names and expected values, never pointers into the window.
    std::unique_ptr<TfrmMain> frm;
};

// The window has to be exposed before a test starts, as the visibility checks, mouse clicks and
// focus changes work on a shown window. If the wait fails, Qt Test skips the test function for
// that row.
void tst_Main::init()
{
    frm = std::make_unique<TfrmMain>();
    frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
}

// Runs after failed tests as well. The viewer that help() installs captures that test's local
// variables by reference, so it must be dropped here before another test can call it.
void tst_Main::cleanup()
{
    frm.reset();
    Help::SetViewer({});
    Help::SetHelpFile({});
}

// Checks the bare window before any command. Positions are measured from the menu bar's actual
// height, because that height depends on style and font.
void tst_Main::window()
{
    QCOMPARE(frm->windowTitle(), QStringLiteral("ALife Flitters"));
    QCOMPARE(frm->objectName(), QStringLiteral("TfrmMain"));
    // The font the layout's widths were chosen for, from fonts-liberation.
    QCOMPARE(QFontInfo(frm->font()).family(), QStringLiteral("Liberation Sans"));
    // The size is set in pixels, so text widths do not change with the screen's dots per inch.
    QCOMPARE(frm->font().pixelSize(), 10);
    const int menuHeight = frm->menuBar()->height();
    QVERIFY(menuHeight > 0);
    // 426 is the central area's 407 rows plus the status bar's 19.
    QCOMPARE(frm->size(), QSize(546, menuHeight + 426));
    QCOMPARE(frm->menuBar()->objectName(), QStringLiteral("mnuMain"));
    QCOMPARE(frm->centralWidget()->geometry(), QRect(0, menuHeight, 546, 407));
    QStatusBar* bar = frm->statusBar();
    QCOMPARE(bar->objectName(), QStringLiteral("barStatus"));
    QCOMPARE(bar->geometry(), QRect(0, menuHeight + 407, 546, 19));
    QVERIFY(bar->isSizeGripEnabled());
    QCOMPARE(frm->StatusText(), QString());
    QCOMPARE(frm->StepTimer().interval(), 150);
    // The timer must stand still until New; an idle window is neither running nor paused.
    QVERIFY(!frm->StepTimer().isActive());
    QVERIFY(!frm->Paused());

    // Only the status bar follows the frame.
    const QRect garden = frm->findChild<QWidget*>("imgGarden")->geometry();
    // Larger than the start size in both directions, so a layout that stretched its controls would
    // move or grow the garden here.
    frm->resize(700, 600);
    QCOMPARE(frm->findChild<QWidget*>("imgGarden")->geometry(), garden);
    // QRect::bottom() is the last row inside the rectangle, hence height minus one.
    QCOMPARE(bar->geometry().bottom(), frm->height() - 1);
}

// One row per child of the central widget, with the object name as the tag. Geometry is relative
// to the central widget, so the menu bar's height plays no part in it.
void tst_Main::controls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("hint");

    // Enabled and without a hint is the common case and so the default. The kind is compared with
    // the meta-object's class name, which includes the namespace, as in "OsLine::TImage".
    const auto row = [](const char* name, const char* kind, QRect g, const char* text,
                         bool enabled = true, const char* hint = "") {
        QTest::newRow(name) << QString(kind) << g << QString(text) << enabled << QString(hint);
    };
    row("imgGarden", "OsLine::TImage", { 8, 8, 305, 193 }, "", true, "Garden");
    row("Label1", "QLabel", { 200, 232, 22, 13 }, "Step");
    row("Label2", "QLabel", { 328, 16, 41, 13 }, "Avg Age");
    row("Label3", "QLabel", { 328, 128, 53, 13 }, "Avg Health");
    row("AgeLine", "OsLine::TOsLine", { 328, 56, 209, 57 }, "", true, "Age chart");
    row("HealthLine", "OsLine::TOsLine", { 328, 168, 209, 57 }, "", true, "Health chart");
    row("LifeLevelLine", "OsLine::TOsLine", { 328, 288, 209, 57 }, "", true, "Life Level chart");
    row("Label6", "QLabel", { 328, 248, 46, 13 }, "Life Level");
    row("lbiFoodGain", "QLabel", { 8, 232, 49, 13 }, "Food Gain");
    row("Label4", "QLabel", { 80, 232, 45, 13 }, "Win Prize");
    row("Label5", "QLabel", { 144, 232, 46, 13 }, "Lost Prize");
    // The welcome picture overlaps the garden, and lies above it because it is created later.
    row("imgWelcome", "OsLine::TImage", { 16, 8, 300, 200 }, "");
    row("Label7", "QLabel", { 416, 16, 43, 13 }, "Best Age");
    row("Label8", "QLabel", { 416, 128, 55, 13 }, "Best Health");
    row("Label9", "QLabel", { 416, 248, 70, 13 }, "Best Life Level");
    row("btnReset", "QPushButton", { 8, 368, 75, 25 }, "New", true, "New Game");
    row("edtStep", "QLineEdit", { 200, 248, 81, 21 }, "0");
    // Start/Stop and Step begin disabled, since there is no game to pause or step before New.
    row("btnStartStop", "QPushButton", { 96, 368, 75, 25 }, "Pause", false, "Start or Pause Game");
    row("btnStep", "QPushButton", { 184, 368, 75, 25 }, "Step", false, "Next Step");
    row("edtAvgAge", "QLineEdit", { 328, 32, 73, 21 }, "");
    row("edtavgHealth", "QLineEdit", { 328, 144, 73, 21 }, "");
    row("edtLifeLevel", "QLineEdit", { 328, 264, 73, 21 }, "");
    row("barFoodGain", "QSlider", { 16, 256, 45, 97 }, "");
    row("barWinPrize", "QSlider", { 80, 256, 45, 97 }, "");
    row("barLostPrize", "QSlider", { 144, 256, 45, 97 }, "");
    row("btnHelp", "QPushButton", { 272, 368, 75, 25 }, "Help", true, "Help");
    row("edtBestAge", "QLineEdit", { 416, 32, 73, 21 }, "0");
    row("edtBestHealth", "QLineEdit", { 416, 144, 73, 21 }, "0");
    row("edtBestLifeLevel", "QLineEdit", { 416, 264, 73, 21 }, "0");
}

// Place, size, text, start state and hint of each control; labels may grow to their text.
void tst_Main::controls()
{
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(QString, hint);

    // The search starts at the central widget, so a widget of the same name in the menu or status
    // bar cannot match.
    QWidget* w = frm->centralWidget()->findChild<QWidget*>(QTest::currentDataTag());
    QVERIFY(w);
    // Being a direct child is what makes geometry() comparable with the row's rectangle.
    QCOMPARE(w->parentWidget(), frm->centralWidget());
    QCOMPARE(QString(w->metaObject()->className()), kind);
    QCOMPARE(w->isEnabled(), enabled);
    QCOMPARE(w->toolTip(), hint);
    QCOMPARE(w->font(), frm->font());
    // Every place and size as laid out; a label's text fits the width the layout gives it.
    QCOMPARE(w->geometry(), geometry);
    // The casts choose the extra checks by class. A class with none of these blocks, such as
    // QSlider, is covered by the common checks above and by a test of its own.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->text(), text);
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= geometry.width(),
            qPrintable(QString::number(label->fontMetrics().horizontalAdvance(text))));
        QVERIFY(label->fontMetrics().height() <= geometry.height());
    }
    // Strictly less than the width, unlike the labels, because a button also needs room for its
    // frame.
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), text);
        QVERIFY(button->fontMetrics().horizontalAdvance(text) < w->width());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(edit->text(), text);
        QVERIFY(edit->isReadOnly());
    }
    if (auto* chart = qobject_cast<TOsLine*>(w)) {
        const bool life = chart->objectName() == u"LifeLevelLine";
        const QColor colors[] = { QColor(0, 128, 0), QColor(0, 0, 128), QColor(255, 0, 255) };
        // Picks the colour: 0 is green for age, 1 dark blue for health, 2 magenta for life level.
        // The life level is average age plus average health, so its chart reaches 300 where the
        // other two reach 150.
        const int index = life ? 2 : chart->objectName() == u"HealthLine" ? 1 : 0;
        QCOMPARE(chart->MaxY(), life ? 300 : 150);
        QCOMPARE(chart->MinY(), 0);
        QCOMPARE(chart->GetLineColor(), colors[index]);
        QCOMPARE(chart->Count(), 0);
        QCOMPARE(chart->Bitmap().size(), QSize(209, 57));
        // QImage comparison takes the pixel format into account, so the expected image has to be
        // RGB32 like the chart's own bitmap.
        QImage black(209, 57, QImage::Format_RGB32);
        black.fill(Qt::black);
        QCOMPARE(chart->Bitmap(), black);
    }
    // The static_cast is sound because the class name was compared with the row's kind further up.
    if (w->objectName() == u"imgWelcome") {
        auto* image = static_cast<TImage*>(w);
        QVERIFY(w->isVisible());
        QCOMPARE(image->Bitmap().size(), QSize(300, 200));
    }
    // The garden has no picture at all until its first refresh, which is different from a black
    // one.
    if (w->objectName() == u"imgGarden")
        QVERIFY(static_cast<TImage*>(w)->Bitmap().isNull());
}

// No two labels' texts touch, so each reads as a label of its own ("Lost Prize" and "Step"
// on one row, the three best labels beside the averages').
void tst_Main::labelsKeepApart()
{
    // Holds each label's name with the rectangle its text really occupies, in the central widget's
    // coordinates. The label's own box would not do, as it may be wider than the text.
    QList<QPair<QString, QRect>> texts;
    for (const QLabel* label : frm->centralWidget()->findChildren<QLabel*>()) {
        QRect text = QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
            label->fontMetrics().size(Qt::TextSingleLine, label->text()), label->contentsRect());
        // alignedRect() answered in the label's coordinates; adding the label's position makes
        // rectangles of different labels comparable.
        text.translate(label->pos());
        texts.append({ label->objectName(), text });
    }
    // Guards against an empty pass: with no labels found, the loops below would succeed without
    // comparing anything.
    QCOMPARE(texts.size(), 10);
    // Starting j after i compares each pair once and never a label with itself. As an example,
    // Label5 covers x 144 to 189 and Label1 starts at 200, so their texts stay at least ten
    // columns apart.
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            // Rectangles that only share an edge touch too: grown by one pixel they overlap.
            const QRect grown = texts[i].second.adjusted(-1, -1, 1, 1);
            QVERIFY2(!grown.intersects(texts[j].second),
                qPrintable(texts[i].first + QStringLiteral(" touches ") + texts[j].first));
        }
}

// Later controls lie above earlier ones; hints only on the garden, charts and buttons.
void tst_Main::creationOrderAndTooltips()
{
    QStringList order;
    QStringList hinted;
    // Qt keeps child widgets in stacking order, so walking children() checks creation order and
    // overlap at once. Children that are not widgets are skipped.
    for (QObject* o : frm->centralWidget()->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        order << w->objectName();
        if (!w->toolTip().isEmpty())
            hinted << w->objectName();
    }
    const QStringList expected { "imgGarden", "Label1", "Label2", "Label3", "AgeLine", "HealthLine",
        "LifeLevelLine", "Label6", "lbiFoodGain", "Label4", "Label5", "imgWelcome", "Label7",
        "Label8", "Label9", "btnReset", "edtStep", "btnStartStop", "btnStep", "edtAvgAge",
        "edtavgHealth", "edtLifeLevel", "barFoodGain", "barWinPrize", "barLostPrize", "btnHelp",
        "edtBestAge", "edtBestHealth", "edtBestLifeLevel" };
    QCOMPARE(order, expected);
    // Collected in the same pass as the order, so this list must follow creation order too.
    QCOMPARE(hinted,
        QStringList({ "imgGarden", "AgeLine", "HealthLine", "LifeLevelLine", "btnReset",
            "btnStartStop", "btnStep", "btnHelp" }));
    for (QWidget* w : frm->statusBar()->findChildren<QWidget*>())
        QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
}

// The prize sliders hold the negated prize: position -10 stands for a win prize of 10, and
// position 10 for a lost prize of -10. With the minimum at the top, moving a handle up raises the
// prize.
void tst_Main::sliders_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::newRow("barFoodGain") << 0 << 50 << 0;
    QTest::newRow("barWinPrize") << -25 << 25 << -10;
    QTest::newRow("barLostPrize") << -25 << 25 << 10;
}

// Vertical, minimum at the top, a tick at every whole value on the right.
void tst_Main::sliders()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    auto* bar = frm->findChild<QSlider*>(QTest::currentDataTag());
    QVERIFY(bar);
    QCOMPARE(bar->orientation(), Qt::Vertical);
    QCOMPARE(bar->minimum(), minimum);
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), position);
    // Qt puts a vertical slider's maximum at the top by default; the inverted appearance is what
    // puts the minimum there.
    QVERIFY(bar->invertedAppearance());
    QCOMPARE(bar->tickPosition(), QSlider::TicksRight);
    QCOMPARE(bar->tickInterval(), 1);

    // The handle is compared with the middle of the groove and not with fixed pixels, so the check
    // holds whatever handle size the style draws.
    const QRect groove = SliderPart(bar, QStyle::SC_SliderGroove);
    bar->setValue(minimum);
    const QRect top = SliderPart(bar, QStyle::SC_SliderHandle);
    bar->setValue(maximum);
    const QRect bottom = SliderPart(bar, QStyle::SC_SliderHandle);
    QVERIFY(top.center().y() < groove.center().y());
    QVERIFY(bottom.center().y() > groove.center().y());
}

// Follows the focus chain once around from btnReset. The chain is a ring, so the starting widget
// decides where the expected list begins.
void tst_Main::tabOrder()
{
    QWidget* first = frm->findChild<QWidget*>("btnReset");
    QStringList order;
    QWidget* w = first;
    // The loop tests its condition last because w equals first at the start; a plain while loop
    // would visit nothing.
    do {
        // The chain also holds widgets that Tab skips and those outside the central area, so both
        // are filtered out.
        if ((w->focusPolicy() & Qt::TabFocus) && frm->centralWidget()->isAncestorOf(w))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    QCOMPARE(order,
        QStringList({ "btnReset", "edtStep", "btnStartStop", "btnStep", "edtAvgAge", "edtavgHealth",
            "edtLifeLevel", "barFoodGain", "barWinPrize", "barLostPrize", "btnHelp", "edtBestAge",
            "edtBestHealth", "edtBestLifeLevel" }));
}

// The place counts separators as entries, so inserting one shifts the rows after it. An empty
// caption marks a separator.
void tst_Main::menu_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("mniNew") << "mniGame" << 0 << "&New" << QKeySequence() << true;
    QTest::newRow("mniNewWorld") << "mniGame" << 1 << "New &World..."
                                 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N) << true;
    // The caption starts without a mnemonic and becomes "&Pause" after the first resume;
    // runControl_data() holds the later states.
    QTest::newRow("mniStartStop") << "mniGame" << 2 << "Pause" << QKeySequence() << false;
    QTest::newRow("mniStep") << "mniGame" << 3 << "&Step" << QKeySequence() << false;
    QTest::newRow("mniContestLostPrize")
        << "mniGame" << 4 << "Contest Uses Lost Prize" << QKeySequence() << true;
    QTest::newRow("N1") << "mniGame" << 5 << "" << QKeySequence() << true;
    QTest::newRow("mniOpenWorld") << "mniGame" << 6 << "&Open World..."
                                  << QKeySequence(Qt::CTRL | Qt::Key_O) << true;
    // Saving is disabled at the start, while opening a world is allowed.
    QTest::newRow("mniSaveWorld") << "mniGame" << 7 << "Sa&ve World..."
                                  << QKeySequence(Qt::CTRL | Qt::Key_S) << false;
    QTest::newRow("N2") << "mniGame" << 8 << "" << QKeySequence() << true;
    QTest::newRow("mniExit") << "mniGame" << 9 << "E&xit" << QKeySequence() << true;
    QTest::newRow("mniWorldView") << "mniView" << 0 << "&World View" << QKeySequence(Qt::Key_F2)
                                  << true;
    QTest::newRow("mniEvolutionCharts")
        << "mniView" << 1 << "&Evolution Charts" << QKeySequence(Qt::Key_F3) << true;
    QTest::newRow("mniSpeedNormal")
        << "mniSpeed" << 0 << "&Normal" << QKeySequence(Qt::CTRL | Qt::Key_1) << true;
    QTest::newRow("mniSpeedFast") << "mniSpeed" << 1 << "&Fast"
                                  << QKeySequence(Qt::CTRL | Qt::Key_2) << true;
    QTest::newRow("mniSpeedFaster")
        << "mniSpeed" << 2 << "Fa&ster" << QKeySequence(Qt::CTRL | Qt::Key_3) << true;
    QTest::newRow("mniSpeedFastest")
        << "mniSpeed" << 3 << "Fas&test" << QKeySequence(Qt::CTRL | Qt::Key_4) << true;
    QTest::newRow("mniAbout") << "mniHelp" << 0 << "&About" << QKeySequence() << true;
    QTest::newRow("mniContents") << "mniHelp" << 1 << "&Contents" << QKeySequence(Qt::Key_F1)
                                 << true;
}

// Every row checks the bar and the View menu again before it looks at its own entry, so a changed
// menu structure fails in all rows and not just one.
void tst_Main::menu()
{
    QFETCH(QString, menu);
    QFETCH(int, place);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, enabled);

    const QList<QAction*> bar = frm->menuBar()->actions();
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar[0]->menu()->objectName(), QStringLiteral("mniGame"));
    QCOMPARE(bar[0]->text(), QStringLiteral("&Game"));
    QCOMPARE(bar[1]->menu()->objectName(), QStringLiteral("mniView"));
    QCOMPARE(bar[1]->text(), QStringLiteral("&View"));
    QCOMPARE(bar[2]->menu()->objectName(), QStringLiteral("mniHelp"));
    QCOMPARE(bar[2]->text(), QStringLiteral("&Help"));
    // Speed is the View menu's third entry, its four speeds one radio group.
    const QList<QAction*> view = frm->findChild<QMenu*>("mniView")->actions();
    QCOMPARE(view.size(), 3);
    QCOMPARE(view[2]->menu()->objectName(), QStringLiteral("mniSpeed"));
    QCOMPARE(view[2]->text(), QStringLiteral("S&peed"));

    auto* entries = frm->findChild<QMenu*>(menu);
    QVERIFY(entries);
    // value() gives null for a place past the end, so a missing entry fails the next check instead
    // of reading outside the list.
    QAction* action = entries->actions().value(place);
    QVERIFY(action);
    QCOMPARE(action->objectName(), QString(QTest::currentDataTag()));
    QCOMPARE(action->isSeparator(), caption.isEmpty());
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isEnabled(), enabled);
    // The speed entries are radio entries, Normal chosen; the contest toggle is the only other
    // checkable entry, and it starts off.
    if (menu == u"mniSpeed") {
        QVERIFY(action->isCheckable());
        // Exclusive grouping is what makes choosing one speed clear the others.
        QVERIFY(action->actionGroup() && action->actionGroup()->isExclusive());
        QCOMPARE(action->isChecked(), place == 0);
    } else {
        QCOMPARE(action->isCheckable(),
            action->objectName() == QStringLiteral("mniContestLostPrize"));
        QVERIFY(!action->isChecked());
    }
}

// Describes run control as command sequences and the state each must end in. The paused flag and
// the timer are separate columns because they are not opposites: New during a pause leaves both
// true.
void tst_Main::runControl_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("viaMenu");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<bool>("startStopEnabled");
    QTest::addColumn<QString>("startStopCaption");
    QTest::addColumn<QString>("menuCaption");
    QTest::addColumn<bool>("stepEnabled");
    QTest::addColumn<QString>("status");

    // Follows the column order, except that viaMenu is left out and comes from the loop below.
    struct Row {
        const char* name;
        QStringList commands;
        bool paused, timer, startStopEnabled;
        const char *caption, *menuCaption;
        bool stepEnabled;
        const char* status;
    };
    // Take "new while paused": New starts the timer, Pause stops it and sets the paused flag, and
    // the second New starts the timer again without clearing the flag. So the game runs while the
    // button still reads Start and Step stays enabled. The next Start clears the flag and posts no
    // message, which is why "New Game" remains.
    const Row rows[] = {
        { "idle", {}, false, false, false, "Pause", "Pause", false, "" },
        { "idle ignores pause and step", { "pause", "step" }, false, false, false, "Pause", "Pause",
            false, "" },
        { "running", { "new" }, false, true, true, "Pause", "Pause", false, "New Game" },
        { "paused", { "new", "pause" }, true, false, true, "Start", "Start", true,
            "Stop, use Start or step" },
        { "resumed", { "new", "pause", "start" }, false, true, true, "Pause", "&Pause", false,
            "Stop, use Start or step" },
        { "new while paused runs with Start shown", { "new", "pause", "new" }, true, true, true,
            "Start", "Start", true, "New Game" },
        { "start after new from paused resumes", { "new", "pause", "new", "start" }, false, true,
            true, "Pause", "&Pause", false, "New Game" },
        { "step while paused", { "new", "pause", "step" }, true, false, true, "Start", "Start",
            true, "Step mode" },
        { "new while running", { "new", "tick", "new" }, false, true, true, "Pause", "Pause", false,
            "New Game" },
        { "step while running is disabled", { "new", "step" }, false, true, true, "Pause", "Pause",
            false, "New Game" },
    };
    for (const Row& r : rows) {
        // Ten states by two ways make twenty rows, so button and menu are held to the same
        // results.
        for (bool viaMenu : { false, true }) {
            QTest::addRow("%s by %s", r.name, viaMenu ? "menu" : "button")
                << r.commands << viaMenu << r.paused << r.timer << r.startStopEnabled
                << QString(r.caption) << QString(r.menuCaption) << r.stepEnabled
                << QString(r.status);
        }
    }
}

// Each sequence of commands leads to its row of the run-control states.
void tst_Main::runControl()
{
    QFETCH(QStringList, commands);
    QFETCH(bool, viaMenu);
    QFETCH(bool, paused);
    QFETCH(bool, timer);
    QFETCH(bool, startStopEnabled);
    QFETCH(QString, startStopCaption);
    QFETCH(QString, menuCaption);
    QFETCH(bool, stepEnabled);
    QFETCH(QString, status);

    // Commands pass through the real controls, so one that is disabled at that moment has no
    // effect, as for a user.
    for (const QString& c : commands)
        Do(*frm, c, viaMenu);

    auto* startStop = frm->findChild<QPushButton*>("btnStartStop");
    auto* step = frm->findChild<QPushButton*>("btnStep");
    QCOMPARE(frm->Paused(), paused);
    QCOMPARE(frm->StepTimer().isActive(), timer);
    QCOMPARE(startStop->isEnabled(), startStopEnabled);
    QCOMPARE(frm->findChild<QAction*>("mniStartStop")->isEnabled(), startStopEnabled);
    QCOMPARE(startStop->text(), startStopCaption);
    QCOMPARE(frm->findChild<QAction*>("mniStartStop")->text(), menuCaption);
    QCOMPARE(step->isEnabled(), stepEnabled);
    QCOMPARE(frm->findChild<QAction*>("mniStep")->isEnabled(), stepEnabled);
    // The welcome picture disappears with the first New. Pause and Step on an idle window must
    // leave it in place.
    QCOMPARE(frm->findChild<QWidget*>("imgWelcome")->isVisible(),
        commands.isEmpty() || !commands.contains(u"new"));
    QCOMPARE(frm->StatusText(), status);
}

// While the timer runs, each tick steps the world and shows the step number; the timer's
// ticks are the test's own, delivered through the timer's event.
void tst_Main::timerSteps()
{
    // The gate's Tick() reports whether a tick was delivered, so the test can show both that a
    // running timer steps and that a stopped one does not.
    TTickGate gate(frm->StepTimer());
    QVERIFY(!gate.Tick()); // no ticks before New
    Do(*frm, "new", false);
    QCOMPARE(Text(*frm, "edtStep"), QStringLiteral("0"));
    QVERIFY(gate.Tick());
    QCOMPARE(frm->World().StepCount, 1);
    QCOMPARE(Text(*frm, "edtStep"), QStringLiteral("1"));
    QVERIFY(gate.Tick());
    QCOMPARE(frm->World().StepCount, 2);
    QCOMPARE(Text(*frm, "edtStep"), QStringLiteral("2"));

    // The display keeps the old count after New until the next step, which shows 1.
    Do(*frm, "new", false);
    // New sets the model's count back at once, but does not refresh the displays.
    QCOMPARE(frm->World().StepCount, 0);
    QCOMPARE(Text(*frm, "edtStep"), QStringLiteral("2"));
    QVERIFY(gate.Tick());
    QCOMPARE(Text(*frm, "edtStep"), QStringLiteral("1"));

    // Paused, the timer gives no ticks.
    Do(*frm, "pause", false);
    QVERIFY(!gate.Tick());
    // Still 1: the refused tick did not reach the world either.
    QCOMPARE(frm->World().StepCount, 1);
}

// Steps once by button and once by menu, then resumes. The total of two shows that each Step
// advances exactly one step and that Start itself adds none.
void tst_Main::pauseStepStepResume()
{
    Do(*frm, "new", false);
    Do(*frm, "tick", false);
    Do(*frm, "pause", false);
    // Read after the pause, so the comparison does not depend on how many steps ran before it.
    const int before = frm->World().StepCount;
    Do(*frm, "step", false);
    Do(*frm, "step", true);
    Do(*frm, "start", false);
    QCOMPARE(frm->World().StepCount, before + 2);
    QCOMPARE(Text(*frm, "edtStep"), QString::number(before + 2));
}

// With the starting sliders nobody is replaced in the first step: age 2, health 18.
void tst_Main::firstRefreshAfterNew()
{
    // Seeded ahead of New, so that whatever New and the step draw from this source repeats from
    // run to run.
    frm->World().Random.Seed(7);
    Do(*frm, "new", false);
    // Attached after New, so the list holds this one refresh's messages and not "New Game".
    QSignalSpy messages(frm.get(), &TfrmMain::StatusMessage);
    Timeout(frm->StepTimer());
    QCOMPARE(Text(*frm, "edtStep"), QStringLiteral("1"));
    QCOMPARE(Text(*frm, "edtAvgAge"), QStringLiteral("2"));
    QCOMPARE(Text(*frm, "edtavgHealth"), QStringLiteral("18"));
    // The life level is the sum of the two averages shown: 2 + 18 = 20.
    QCOMPARE(Text(*frm, "edtLifeLevel"), QStringLiteral("20"));
    QCOMPARE(Text(*frm, "edtBestAge"), QStringLiteral("2"));
    QCOMPARE(Text(*frm, "edtBestHealth"), QStringLiteral("18"));
    QCOMPARE(Text(*frm, "edtBestLifeLevel"), QStringLiteral("20"));
    QStringList shown;
    for (const QList<QVariant>& m : messages)
        shown << m.at(0).toString();
    // The bests start at 0, so the first refresh beats all three and posts in the order age,
    // health, life. The status line keeps the last message.
    QCOMPARE(
        shown, QStringList({ "best age achived!", "best health achived!", "best life achived!" }));
    QCOMPARE(frm->StatusText(), QStringLiteral("best life achived!"));
    for (const char* chart : { "AgeLine", "HealthLine", "LifeLevelLine" })
        QCOMPARE(frm->findChild<TOsLine*>(chart)->Count(), 1);
    // History(0) is the newest sample.
    QCOMPARE(frm->findChild<TOsLine*>("AgeLine")->History(0), 2.0);
    QCOMPARE(frm->findChild<TOsLine*>("HealthLine")->History(0), 18.0);
    QCOMPARE(frm->findChild<TOsLine*>("LifeLevelLine")->History(0), 20.0);
}

// Over a seeded run the displays follow the model and the bests are the running maxima.
void tst_Main::refreshShowsTheModel()
{
    frm->World().Random.Seed(2024);
    Do(*frm, "new", false);
    // Starts at 0 like the three best displays, so the two sets of maxima agree from the first
    // refresh on.
    int bestAge = 0, bestHealth = 0, bestLife = 0;
    for (int i = 1; i <= 300; ++i) {
        Timeout(frm->StepTimer());
        // Computed from the world after the tick, since the display must show the state the step
        // left behind.
        const int age = Flitters::AverageAge(frm->World());
        const int health = Flitters::AverageHealth(frm->World());
        bestAge = std::max(bestAge, age);
        bestHealth = std::max(bestHealth, health);
        // The best life level is the largest sum seen, not the sum of the other two bests. With
        // age 10 and health 40, then age 30 and health 10, it is 50, though the separate bests add
        // up to 70.
        bestLife = std::max(bestLife, age + health);
        QCOMPARE(Text(*frm, "edtAvgAge"), QString::number(age));
        QCOMPARE(Text(*frm, "edtavgHealth"), QString::number(health));
        QCOMPARE(Text(*frm, "edtLifeLevel"), QString::number(age + health));
        QCOMPARE(Text(*frm, "edtBestAge"), QString::number(bestAge));
        QCOMPARE(Text(*frm, "edtBestHealth"), QString::number(bestHealth));
        QCOMPARE(Text(*frm, "edtBestLifeLevel"), QString::number(bestLife));
        // The chart cuts a sample off at its MaxY: a life level of 320 would be kept as 300 while
        // the text still read 320.
        QCOMPARE(frm->findChild<TOsLine*>("LifeLevelLine")->History(0),
            std::min(300.0, double(age + health)));
    }
    QVERIFY(bestAge > 2); // the run went somewhere
}

// Plays 60 refreshes, takes New, and checks that records and charts carry over into the new game.
void tst_Main::newKeepsBestsAndCharts()
{
    frm->World().Random.Seed(99);
    Do(*frm, "new", false);
    for (int i = 0; i < 60; ++i)
        Timeout(frm->StepTimer());
    const QString bests[]
        = { Text(*frm, "edtBestAge"), Text(*frm, "edtBestHealth"), Text(*frm, "edtBestLifeLevel") };
    // Holds the picture from before New, for a pixel by pixel comparison after it.
    const QImage chart = frm->findChild<TOsLine*>("AgeLine")->Bitmap();
    Do(*frm, "new", true);
    QCOMPARE(frm->findChild<TOsLine*>("AgeLine")->Bitmap(), chart);
    // New adds no sample of its own; the 61st comes with the next refresh.
    QCOMPARE(frm->findChild<TOsLine*>("AgeLine")->Count(), 60);
    Timeout(frm->StepTimer());
    QCOMPARE(frm->findChild<TOsLine*>("AgeLine")->Count(), 61);
    QCOMPARE(Text(*frm, "edtBestAge"), bests[0]); // a fresh world's age 2 is no record
    // The new world's first refresh may set a health or life record, so these two may rise but
    // must not fall.
    QVERIFY(Text(*frm, "edtBestHealth").toInt() >= bests[1].toInt());
    QVERIFY(Text(*frm, "edtBestLifeLevel").toInt() >= bests[2].toInt());
}

void tst_Main::growUpMessage_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("growUps");
    QTest::addColumn<QString>("status");
    const auto ticks = [](int n) { return QStringList(n, QStringLiteral("tick")); };
    // An empty status means any text except "population grow up". After 20 refreshes the line may
    // hold a message about a best, which this test does not pin down.
    QTest::newRow("20 refreshes: not yet") << QStringList { "new" } + ticks(20) << 0 << "";
    QTest::newRow("21st refresh by tick")
        << QStringList { "new" } + ticks(21) << 1 << "population grow up";
    QTest::newRow("42nd refresh") << QStringList { "new" } + ticks(42) << 2 << "population grow up";
    // Step posts its own message after the refresh, so the grow-up message is emitted and counted
    // but no longer on the status line.
    QTest::newRow("21st refresh by Step: Step mode replaces it")
        << QStringList { "new", "pause" } + ticks(20) + QStringList { "step" } << 1 << "Step mode";
    // 35 refreshes in all, but only 20 since the second New, so the message is not due. Without
    // the restart it would have come in the sixth refresh after New.
    QTest::newRow("New starts the count again")
        << QStringList { "new" } + ticks(15) + QStringList { "new" } + ticks(20) << 0 << "";
    QTest::newRow("21st after the second New")
        << QStringList { "new" } + ticks(15) + QStringList { "new" } + ticks(21) << 1
        << "population grow up";
}

// Every 21st refresh since New posts "population grow up" over that refresh's bests.
void tst_Main::growUpMessage()
{
    QFETCH(QStringList, commands);
    QFETCH(int, growUps);
    QFETCH(QString, status);
    frm->World().Random.Seed(5);
    // Catches every message, because the status line shows just the latest and an earlier grow-up
    // message would be missed there.
    QSignalSpy messages(frm.get(), &TfrmMain::StatusMessage);
    for (const QString& c : commands)
        Do(*frm, c, false);
    int seen = 0;
    // The comparison adds 1 for a match and 0 otherwise. After 42 ticks it has matched twice, at
    // refreshes 21 and 42.
    for (const QList<QVariant>& m : messages)
        seen += m.at(0).toString() == u"population grow up";
    QCOMPARE(seen, growUps);
    if (!status.isEmpty())
        QCOMPARE(frm->StatusText(), status);
    else
        QVERIFY(frm->StatusText() != u"population grow up");
}

// Young flitters red, older yellow, each with a yellow rim; food green with a blue rim,
// drawn over flitters; the rest of the garden black.
void tst_Main::garden()
{
    // Slots that are not set below stay in their rows at y 150 and 180, away from the pixels read
    // here.
    Flitters::TWorld& w = NewWorldInRows(*frm);
    w.Population[0] = { 10, 10, 50, 5, 0.5, 0.0, 0.0 };
    w.Population[1] = { 30, 10, 50, 6, 0.5, 0.0, 0.0 };
    w.Population[2] = { 100, 100, 50, 1, 0.5, 0.0, 0.0 };
    w.Food[0] = { 50, 10, 0 }; // drawn even when eaten up
    w.Food[1] = { 102, 102, 20 };
    // Draws the world as it stands without stepping it, so the figures are still where the test
    // put them.
    frm->FormPaint();

    const QImage& g = frm->findChild<TImage*>("imgGarden")->Bitmap();
    QCOMPARE(g.size(), QSize(305, 193));
    const auto at = [&](int x, int y) { return QColor(g.pixel(x, y)); };
    const QColor yellow(255, 255, 0), red(255, 0, 0), blue(0, 0, 255), green(0, 128, 0);
    // Flitter 0 covers 10 to 14 both ways: (12, 12) is its centre, (12, 10) its top rim, and
    // column 15 the first one outside. Ages 5 and 6 are the two sides of the colour change.
    QCOMPARE(at(12, 12), red); // age 5
    QCOMPARE(at(12, 10), yellow);
    QCOMPARE(at(10, 10), QColor(Qt::black)); // corner outside the disc
    QCOMPARE(at(15, 12), QColor(Qt::black)); // right edge outside
    QCOMPARE(at(32, 12), yellow); // age 6
    // Food covers 4 x 4 pixels, here 50 to 53 across, so column 54 is already outside.
    QCOMPARE(at(51, 11), green);
    QCOMPARE(at(51, 10), blue);
    QCOMPARE(at(54, 11), QColor(Qt::black));
    QCOMPARE(at(103, 103), green); // food over the flitter
    QCOMPARE(at(103, 102), blue);
    QCOMPARE(at(102, 102), red); // the food disc's corner leaves the flitter showing
    QCOMPARE(at(200, 50), QColor(Qt::black));

    // The next refresh clears the last picture first.
    w.Population[0].X = 200;
    frm->FormPaint();
    QCOMPARE(
        QColor(frm->findChild<TImage*>("imgGarden")->Bitmap().pixel(12, 12)), QColor(Qt::black));
}

namespace {

// Moves the window to the test screen with the given device pixel ratio (screens.json).
void OnScreenWithRatio(TfrmMain& frm, int ratio)
{
    // Stays null when no screen has the ratio, and the check below then fails with a hint on how
    // to run the test. If several match, the last one is taken.
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->devicePixelRatio() == ratio)
            screen = s;
    QVERIFY2(screen, "no screen with that ratio: run with QT_QPA_PLATFORM=offscreen:configfile=");
    // The window is hidden while it changes screens, then shown and waited for, so that it takes
    // up the new screen's ratio before anything is measured.
    frm.hide();
    frm.setScreen(screen);
    frm.move(screen->geometry().topLeft() + QPoint(20, 20));
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    // Confirms the move worked; otherwise the pixel checks that follow would fail for a misleading
    // reason.
    QCOMPARE(frm.devicePixelRatioF(), qreal(ratio));
}

// The widths of the non-black runs of the rows [top, top + height) from column left on, and
// one row as letters: Y yellow, R red, . black.
QList<int> RowWidths(const QImage& image, int left, int top, int size)
{
    // Counts the non-black pixels among size columns of each row. That equals a run's width as
    // long as the row has no gap, which holds for a solid disc. The square must lie inside the
    // image and hold one figure.
    QList<int> widths;
    for (int y = top; y < top + size; ++y) {
        int width = 0;
        for (int x = left; x < left + size; ++x)
            width += image.pixel(x, y) != qRgb(0, 0, 0);
        widths << width;
    }
    return widths;
}

// A pixel of any other colour becomes "?", so a blended edge pixel shows up in the failure text.
QString RowLetters(const QImage& image, int left, int y, int size)
{
    QString letters;
    for (int x = left; x < left + size; ++x)
        letters += image.pixel(x, y) == qRgb(255, 255, 0) ? u'Y'
            : image.pixel(x, y) == qRgb(255, 0, 0)        ? u'R'
            : image.pixel(x, y) == qRgb(0, 0, 0)          ? u'.'
                                                          : u'?';
    return letters;
}

} // namespace

// On a screen of device pixel ratio 2 the garden and the charts are drawn at the screen's
// resolution: a flitter's disc covers about four times the device pixels, round, with a rim
// one logical pixel wide; a chart bar is one logical pixel, two device columns, wide. Moved
// to such a screen, the window draws what it showed again at the new ratio.
void tst_Main::gardenAndChartsAtDevicePixelRatio()
{
    Flitters::TWorld& w = NewWorldInRows(*frm);
    w.Population[0] = { 100, 100, 50, 1, 0.5, 0.0, 0.0 }; // young: red inside, yellow rim
    auto* chart = frm->findChild<TOsLine*>("AgeLine");
    const auto* garden = frm->findChild<TImage*>("imgGarden");

    // Ratio 1 comes first, both as the reference for the pixel count and as the state the window
    // must redraw after the move.
    OnScreenWithRatio(*frm, 1);
    frm->FormPaint();
    // The refresh's sample and three of 75: the newest two are drawn, in columns 207 and 208,
    // rows 29 to 56 (Top rounds 28.5 to 28).
    for (int i = 0; i < 3; ++i)
        chart->AddPoint(75);
    const QImage one = garden->Bitmap();
    QCOMPARE(one.size(), QSize(305, 193));
    // Worked out from the pixel centres inside the 5 x 5 ellipse: the corners stay out.
    QCOMPARE(RowWidths(one, 100, 100, 5), (QList<int> { 3, 5, 5, 5, 3 }));
    // The middle row: one rim pixel on either side of three inner ones.
    QCOMPARE(RowLetters(one, 100, 102, 5), QStringLiteral("YRRRY"));
    // The sum of the row widths above: 3 + 5 + 5 + 5 + 3.
    const int pixelsAtOne = 21;

    OnScreenWithRatio(*frm, 2);
    // Read without calling FormPaint(), so the picture at the new ratio must come from the
    // window's own redraw after the move.
    const QImage two = garden->Bitmap();
    QCOMPARE(two.size(), QSize(610, 386));
    QCOMPARE(two.devicePixelRatio(), 2.0);
    // A 10 x 10 device ellipse; the 5 x 5 disc scaled up would give 6, 6, 10, ..., 10, 6, 6,
    // a plus shape with square corners.
    const QList<int> widths = RowWidths(two, 200, 200, 10);
    // From the pixel centres in a circle of radius 5: the top row lies 4.5 above the middle, and
    // 25 - 20.25 leaves 4.75, which admits offsets 0.5 and 1.5 on either side, so 4 pixels. The
    // second row, 3.5 above, admits offsets up to 3.5, so 8.
    QCOMPARE(widths, (QList<int> { 4, 8, 8, 10, 10, 10, 10, 8, 8, 4 }));
    // The rim is now two device pixels on either side, which is one logical pixel as before.
    QCOMPARE(RowLetters(two, 200, 204, 10), QStringLiteral("YYRRRRRRYY"));
    const int pixelsAtTwo = std::accumulate(widths.begin(), widths.end(), 0);
    // The widths add up to 80, about 3.8 times 21. The limits are 73.5 and 94.5, so a disc left at
    // 21 pixels fails.
    QVERIFY(pixelsAtTwo >= 3.5 * pixelsAtOne && pixelsAtTwo <= 4.5 * pixelsAtOne);

    // The same two bars, now device columns 414 to 417, rows 58 to 113.
    const QImage bars = chart->Bitmap();
    QCOMPARE(bars.size(), QSize(418, 114));
    const QRgb green = qRgb(0, 128, 0);
    // Logical columns 207 and 208 become device columns 414 to 417. The bar keeps its 28 logical
    // rows, now 56 device rows, so row 57 stays black although 28.5 doubled would be 57.
    for (int x : { 414, 415, 416, 417 }) {
        QCOMPARE(bars.pixel(x, 57), qRgb(0, 0, 0));
        QCOMPARE(bars.pixel(x, 58), green);
        QCOMPARE(bars.pixel(x, 113), green);
    }
    QCOMPARE(bars.pixel(413, 113), qRgb(0, 0, 0));

    // A refresh there draws at the same resolution.
    frm->FormPaint();
    QCOMPARE(RowWidths(garden->Bitmap(), 200, 200, 10), widths);
}

// Points are in garden pixels. An empty figure rectangle goes with the plain hint, where there is
// no figure for the tip to hold for.
void tst_Main::gardenTooltip_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QRect>("figure"); // the square the tip holds for
    // Slots are counted from 1, so index 6 is flitter 7. The tip gives food pull before centre
    // pull, the reverse of their order in the flitter's initializer.
    const QString flitter7 = QStringLiteral("Flitter 7 (#7, generation 0) \u2014 health 54, age "
                                            "12, strength 0.41, food pull 0.22, centre pull 0.73");
    const QRect square7(50, 50, 5, 5);
    QTest::newRow("centre of flitter 7") << QPoint(52, 52) << flitter7 << square7;
    QTest::newRow("edge of flitter 7") << QPoint(50, 52) << flitter7 << square7;
    QTest::newRow("corner of flitter 7's square, outside its disc")
        << QPoint(50, 50) << QStringLiteral("Garden") << QRect();
    QTest::newRow("food 3") << QPoint(121, 61) << QStringLiteral("Food 3 \u2014 amount 12")
                            << QRect(120, 60, 4, 4);
    // Both figures cover this point. Food is drawn on top, so it is the one named, even with
    // amount 0.
    QTest::newRow("food 5 lies over flitter 2")
        << QPoint(203, 103) << QStringLiteral("Food 5 \u2014 amount 0") << QRect(202, 102, 4, 4);
    // Left of and above the food's square, which starts at (202, 102), but inside the flitter's
    // disc. The values also check the rounding to two decimals: 0.999 reads 1.00 and 0.005 reads
    // 0.01.
    QTest::newRow("flitter 2 beside food 5")
        << QPoint(201, 101)
        << QStringLiteral("Flitter 2 (#1234, generation 12) \u2014 health -3, age 1, strength "
                          "1.00, food pull 0.00, centre pull 0.01")
        << QRect(200, 100, 5, 5);
    QTest::newRow("empty garden") << QPoint(280, 20) << QStringLiteral("Garden") << QRect();
}

// Resting on a flitter or a food item names it by its slot from 1 with its values as last
// drawn; elsewhere the garden's hint. The tooltip leaves the world and its random source be.
void tst_Main::gardenTooltip()
{
    QFETCH(QPoint, at);
    QFETCH(QString, tip);
    QFETCH(QRect, figure);

    Flitters::TWorld& w = NewWorldInRows(*frm);
    w.Population[6] = { 50, 50, 54, 12, 0.41, 0.73, 0.22 };
    w.Population[1] = { 200, 100, -3, 1, 0.999, 0.005, 0.0 };
    // Individuals runs parallel to Population, slot by slot. The number after # comes from here,
    // so it can differ from the slot.
    w.Individuals[1].Id = 1234;
    w.Individuals[1].Generation = 12;
    w.Food[2] = { 120, 60, 12 };
    w.Food[4] = { 202, 102, 0 };
    // Before the garden is first drawn there is nothing to name.
    QCOMPARE(frm->GardenTip(at), QStringLiteral("Garden"));
    frm->FormPaint();

    // A full copy, random source included, to compare with after the tooltip has been asked for.
    const Flitters::TWorld before = w;
    // Starts as a rectangle no row expects, so a row that wants an empty one proves GardenTip()
    // wrote it.
    QRect square(1, 1, 1, 1);
    QCOMPARE(frm->GardenTip(at, &square), tip);
    QCOMPARE(square, figure);
    auto* garden = frm->findChild<TImage*>("imgGarden");
    // The tooltip event is sent directly, so the test does not wait for the hover delay and the
    // mouse stays where it is.
    QHelpEvent event(QEvent::ToolTip, at, garden->mapToGlobal(at));
    QCoreApplication::sendEvent(garden, &event);
    QCOMPARE(QToolTip::text(), tip);
    // Tooltip text is shared by the whole application, so it is cleared before it can reach
    // another row.
    QToolTip::hideText();

    // Nothing of the world moved, and the random source gives what it would have given.
    const auto sameFlitter = [](const Flitters::TFlitter& a, const Flitters::TFlitter& b) {
        return std::tie(a.X, a.Y, a.Health, a.Age, a.Strength, a.CentrePull, a.FoodPull)
            == std::tie(b.X, b.Y, b.Health, b.Age, b.Strength, b.CentrePull, b.FoodPull);
    };
    const auto sameFood = [](const Flitters::TFood& a, const Flitters::TFood& b) {
        return std::tie(a.X, a.Y, a.Amount) == std::tie(b.X, b.Y, b.Amount);
    };
    // With both end iterators given, std::equal also compares the lengths.
    QVERIFY(std::equal(w.Population.begin(), w.Population.end(), before.Population.begin(),
        before.Population.end(), sameFlitter));
    QVERIFY(
        std::equal(w.Food.begin(), w.Food.end(), before.Food.begin(), before.Food.end(), sameFood));
    // Drawing changes the source and the saved world is const, so the draws are made on a copy.
    // Equal numbers show that the tooltip took none.
    Flitters::TRandom random = before.Random;
    for (int k = 0; k < 4; ++k)
        QCOMPARE(w.Random.Integer(1000000), random.Integer(1000000));

    // The values are those last drawn, not the world's since.
    w.Population[6].Health = 99;
    w.Food[2].Amount = 1;
    QCOMPARE(frm->GardenTip(at), tip);
    // The garden's own hint is unchanged: the tip is worked out per request and not stored on the
    // widget.
    QCOMPARE(garden->toolTip(), QStringLiteral("Garden"));
}

// Gives the slider to move, the move, and all three model values expected afterwards. Storing the
// move as a function lets keys, wheel and clicks share one test.
void tst_Main::sliderMoves_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<std::function<void(QSlider*)>>("move");
    QTest::addColumn<int>("foodGain");
    QTest::addColumn<int>("winPrize");
    QTest::addColumn<int>("lostPrize");

    using Move = std::function<void(QSlider*)>;
    const auto key = [](Qt::Key k) { return Move([k](QSlider* s) { QTest::keyClick(s, k); }); };
    const auto wheel = [](int delta) { return Move([delta](QSlider* s) { WheelOver(s, delta); }); };
    // End goes to the maximum, which lies at the bottom: position 50, and so food gain 50.
    QTest::newRow("food gain to the bottom")
        << "barFoodGain" << key(Qt::Key_End) << 50 << 10 << -10;
    QTest::newRow("food gain one down") << "barFoodGain" << key(Qt::Key_Down) << 1 << 10 << -10;
    QTest::newRow("food gain up at the top stays")
        << "barFoodGain" << key(Qt::Key_Up) << 0 << 10 << -10;
    // Home goes to the minimum, position -25, which the sign change turns into a win prize of 25.
    QTest::newRow("win prize to the top") << "barWinPrize" << key(Qt::Key_Home) << 0 << 25 << -10;
    QTest::newRow("win prize one up raises it")
        << "barWinPrize" << key(Qt::Key_Up) << 0 << 11 << -10;
    // One wheel notch is 120 units and moves three steps here: position -10 becomes -13, so the
    // win prize is 13.
    QTest::newRow("win prize wheel up raises it") << "barWinPrize" << wheel(120) << 0 << 13 << -10;
    QTest::newRow("win prize wheel down lowers it")
        << "barWinPrize" << wheel(-120) << 0 << 7 << -10;
    QTest::newRow("lost prize to the bottom")
        << "barLostPrize" << key(Qt::Key_End) << 0 << 10 << -25;
    QTest::newRow("lost prize page up") << "barLostPrize" << key(Qt::Key_PageUp) << 0 << 10 << -5;
    QTest::newRow("lost prize click near the top") << "barLostPrize" << Move([](QSlider* s) {
        const QRect groove = SliderPart(s, QStyle::SC_SliderGroove);
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.top() + 2));
    }) << 0 << 10 << -5; // one page of 5 toward the top: position 10 to 5
}

// The user's moves reach the model at once, by the mapping food gain = position, prizes =
// minus position; the minimum is at the top.
void tst_Main::sliderMoves()
{
    QFETCH(QString, slider);
    QFETCH(std::function<void(QSlider*)>, move);
    QFETCH(int, foodGain);
    QFETCH(int, winPrize);
    QFETCH(int, lostPrize);

    // The model must agree with the sliders' starting positions before anything moves.
    QCOMPARE(frm->World().FoodGain, 0);
    QCOMPARE(frm->World().WinPrize, 10);
    QCOMPARE(frm->World().LostPrize, -10);
    auto* bar = frm->findChild<QSlider*>(slider);
    // A left click on the groove pages toward it in the test's style; a style that jumps to
    // the click instead would give another value.
    if (QTest::currentDataTag() == QByteArrayLiteral("lost prize click near the top")
        && (bar->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr, bar)
            & Qt::LeftButton))
        QSKIP("this style jumps to a click on the groove instead of paging toward it");
    bar->setFocus();
    move(bar);
    // All three values are compared on every row, so a slider wired to the wrong figure, or to two
    // of them, is noticed.
    QCOMPARE(frm->World().FoodGain, foodGain);
    QCOMPARE(frm->World().WinPrize, winPrize);
    QCOMPARE(frm->World().LostPrize, lostPrize);
}

// Setting a slider from code must leave the model alone. setValue() emits valueChanged, so a model
// update tied to that signal would fail here.
void tst_Main::programmaticSetValueIsNoMove()
{
    frm->findChild<QSlider*>("barFoodGain")->setValue(30);
    frm->findChild<QSlider*>("barWinPrize")->setValue(20);
    frm->findChild<QSlider*>("barLostPrize")->setMaximum(5); // pulls the value along
    QCOMPARE(frm->findChild<QSlider*>("barLostPrize")->value(), 5);
    QCOMPARE(frm->World().FoodGain, 0);
    QCOMPARE(frm->World().WinPrize, 10);
    QCOMPARE(frm->World().LostPrize, -10);
}

// A status tip normally goes to the status bar as a temporary message and hides what stood there.
// The test hovers an action, then sends an empty tip to a menu and a filled one to the window.
void tst_Main::statusTipsKeepMessage()
{
    Do(*frm, "new", false);
    QCOMPARE(frm->StatusText(), QStringLiteral("New Game"));
    frm->findChild<QAction*>("mniExit")->hover();
    QStatusTipEvent tip(QString {});
    QCoreApplication::sendEvent(frm->findChild<QMenu*>("mniGame"), &tip);
    QStatusTipEvent other(QStringLiteral("elsewhere"));
    QCoreApplication::sendEvent(frm.get(), &other);
    QCOMPARE(frm->StatusText(), QStringLiteral("New Game"));
    // An empty current message shows that the tip was not put up as a temporary message, which
    // StatusText() alone might not reveal.
    QCOMPARE(frm->statusBar()->currentMessage(), QString());
}

// About runs its own modal loop, in which the timer still steps and refreshes the world.
void tst_Main::aboutIsModalWhileTicksGoOn()
{
    TAboutBox about;
    frm->SetAboutBox(&about);
    TTickGate gate(frm->StepTimer());
    Do(*frm, "new", false);
    // The second round shows that the same box can be opened again after it was closed.
    for (int round = 0; round < 2; ++round) {
        QWidget* modal = nullptr;
        int stepsBefore = -1, stepsAfter = -1;
        bool ticked = false;
        QString stepShown;
        // Has to be queued before the action is triggered, because trigger() does not return until
        // the box closes. The lambda then runs inside the modal loop. It only records values: a
        // failing check in there would return before OK is clicked and leave the loop running.
        QTimer::singleShot(0, &about, [&] {
            modal = QApplication::activeModalWidget();
            stepsBefore = frm->World().StepCount;
            ticked = gate.Tick() && gate.Tick();
            stepsAfter = frm->World().StepCount;
            stepShown = Text(*frm, "edtStep");
            QTest::mouseClick(about.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        frm->findChild<QAction*>("mniAbout")->trigger();
        QCOMPARE(modal, &about);
        QVERIFY(ticked);
        // Both ticks arrived while the box was open, so the modal loop does not hold up the world.
        QCOMPARE(stepsAfter, stepsBefore + 2);
        QCOMPARE(stepShown, QString::number(stepsAfter));
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(!about.isVisible());
    }
}

// Three ways to ask for help by three outcomes make nine rows.
void tst_Main::help_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("viewerStarts");
    for (const char* how : { "button", "menu", "F1" }) {
        QTest::addRow("%s opens the contents", how) << how << true << true;
        QTest::addRow("%s with the file missing", how) << how << false << true;
        QTest::addRow("%s with no viewer", how) << how << true << false;
    }
}

// Help asks the viewer for the help file at its contents; where that cannot be done, a
// message names the file.
void tst_Main::help()
{
    QFETCH(QString, how);
    QFETCH(bool, fileThere);
    QFETCH(bool, viewerStarts);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Aflitters.html"));
    // The contents do not matter to the test; what counts is whether the file exists.
    if (fileThere) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    Help::SetHelpFile(path);
    QList<QUrl> asked;
    // Stands in for the real viewer, so no browser opens. It records the address and answers
    // whether it could start. The captured locals are the reason cleanup() resets it.
    Help::SetViewer([&](const QUrl& url) {
        asked << url;
        return viewerStarts;
    });

    if (how == u"button") {
        QTest::mouseClick(frm->findChild<QPushButton*>("btnHelp"), Qt::LeftButton);
    } else if (how == u"menu") {
        frm->findChild<QAction*>("mniContents")->trigger();
    } else {
        // A shortcut reaches its action only while the window is active, so the test waits for
        // that before pressing F1. The focus is on a slider to show that an ordinary control does
        // not swallow the key.
        frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm.get()));
        QWidget* focus = frm->findChild<QWidget*>("barWinPrize");
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
    }

    QUrl expected = QUrl::fromLocalFile(path);
    expected.setFragment(QStringLiteral("contents"));
    // With the file missing the viewer must not be asked at all, so the list stays empty.
    QCOMPARE(asked, fileThere ? QList<QUrl> { expected } : QList<QUrl> {});
    auto* message = frm->findChild<QMessageBox*>("HelpMessage");
    if (fileThere && viewerStarts) {
        QVERIFY(!message);
        return;
    }
    // The message is up although the command has returned, so it is shown without blocking and can
    // be found by name.
    QVERIFY(message);
    QVERIFY(message->isVisible());
    // The message shows the path with the platform's own separators, so the expected path is
    // converted the same way.
    QVERIFY2(message->text().contains(QDir::toNativeSeparators(path)), qPrintable(message->text()));
    QCOMPARE(message->windowModality(), Qt::WindowModal);
    message->close();
}

// The manual is found beside the program the same way in the build tree and installed.
void tst_Main::helpFileBesideProgram()
{
    // The path goes up from the program's directory and then down into share/doc. The second case
    // adds a trailing slash, which must not change the result.
    QCOMPARE(Help::HelpFileFor(QStringLiteral("/opt/flitters/bin")),
        QStringLiteral("/opt/flitters/share/doc/aflitters/Aflitters.html"));
    QCOMPARE(Help::HelpFileFor(QStringLiteral("/usr/bin/")),
        QStringLiteral("/usr/share/doc/aflitters/Aflitters.html"));
    // Checks the real build tree, so the build must define this directory and put the manual in
    // place before the test runs.
    QVERIFY(QFileInfo(Help::HelpFileFor(QStringLiteral(AFLITTERS_BUILD_BIN_DIR))).isFile());
}

void tst_Main::exitCloses_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Exit") << true;
    QTest::newRow("close box") << false;
}

// Exit and the frame's close box both close the window, which ends the event loop.
void tst_Main::exitCloses()
{
    QFETCH(bool, byMenu);
    Do(*frm, "new", false);
    // Queued before exec(), so the window is closed from inside the running event loop.
    QTimer::singleShot(0, frm.get(), [&] {
        if (byMenu)
            frm->findChild<QAction*>("mniExit")->trigger();
        else
            frm->close();
    });
    QTimer fallback; // ends the loop with a failure should the window not end it
    fallback.setSingleShot(true);
    // Ends the loop with code 1, so a window that fails to end it gives a failed comparison after
    // ten seconds and not a hang.
    connect(&fallback, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    fallback.start(10000);
    // Qt ends the loop with code 0 when the last visible window closes, so no other window may be
    // open at this point.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!frm->isVisible());
}

// Supplies main() with an application object and runs the private slots. The class is declared in
// a source file, so its generated meta-object code has to be included below.
QTEST_MAIN(tst_Main)
#include "tst_Main.moc"
