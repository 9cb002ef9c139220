// Random user actions on the real main window: clicks on every button, enabled or not, every
// menu entry chosen through its menu, F1, slider drags, wheel turns and keys, the About box
// (closed while ticks go on), Help, and bursts of timer ticks. After each action the controls
// must agree with the run-control state, the bests must not have fallen, the sliders must have
// reached the model and the step display must show the model's counter (New leaves it until
// the next step).
//
// The run is seeded and prints its seed; AFLITTERS_MONKEY_SEED=N replays run N and
// AFLITTERS_MONKEY_ACTIONS=K sets the number of actions (10000 by default).
#include "About.h"
#include "Help.h"
#include "Main.h"
#include "SliderInput.h"
#include "TimerTicks.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <random>

namespace {

// The run-control states; the last is New from Paused: running, with Start shown.
enum class TRun { Idle, Running, Paused, RunningAfterNew };

enum class TCommand { New, StartStop, Step, Help, About, Exit };

struct TSliderState {
    const char* Name;
    int Position;
};

class TMonkey {
public:
    TMonkey(std::uint32_t seed, TfrmMain& frm, TAboutBox& about);

    void Act(int index);
    void Check();
    void Report(std::uint32_t seed, int index) const;
    void Summary(int actions) const;

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    template <typename T> T* Find(const char* name) const
    {
        T* found = Frm.findChild<T*>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
    }
    void Note(const QString& what);

    void ClickButton();
    void ChooseMenuEntry();
    void PressF1();
    void DragSlider();
    void TurnWheel();
    void PressSliderKey();
    void Ticks(int count);

    void Apply(TCommand command);
    void Tick();
    void Stepped();
    void MakeActive();
    void CloseMenus();
    void CloseAbout(int how);
    void CheckHelpMessage();
    void SliderMoved(TSliderState& slider, int position);
    TSliderState& AnySlider() { return Sliders[Pick(int(Sliders.size()))]; }

    std::mt19937 Random;
    TfrmMain& Frm;
    TAboutBox& About;
    TTickGate Gate;
    std::deque<QString> History;

    // What the window must show, kept from the actions that took effect.
    TRun Run = TRun::Idle;
    QString MenuCaption = QStringLiteral("Pause");
    std::int32_t StepCount = 0;
    QString StepShown = QStringLiteral("0");
    std::optional<QString> Status = QString();
    std::array<TSliderState, 3> Sliders { { { "barFoodGain", 0 }, { "barWinPrize", -10 },
        { "barLostPrize", 10 } } };
    std::array<qint64, 3> Bests { 0, 0, 0 };
    std::array<int, 6> Applied {}; // by TCommand
    int Steps = 0;

    QList<QUrl> Asked; // what the viewer was asked to open
    int HelpRequests = 0;
    bool ViewerStarts = true;
    QUrl HelpUrl;
};

TMonkey::TMonkey(std::uint32_t seed, TfrmMain& frm, TAboutBox& about)
    : Random(seed), Frm(frm), About(about), Gate(frm.StepTimer())
{
    HelpUrl = QUrl::fromLocalFile(Help::HelpFile());
    HelpUrl.setFragment(QLatin1String(Help::ContentsAnchor));
    Help::SetViewer([this](const QUrl& url) {
        Asked << url;
        return ViewerStarts;
    });
}

void TMonkey::Note(const QString& what)
{
    History.push_back(what);
    if (History.size() > 12)
        History.pop_front();
}

void TMonkey::Report(std::uint32_t seed, int index) const
{
    qWarning("monkey: failed at action %d of seed %u; replay with AFLITTERS_MONKEY_SEED=%u "
             "AFLITTERS_MONKEY_ACTIONS=%d",
        index, seed, seed, index + 1);
    qWarning("monkey: the last actions, oldest first:");
    for (const QString& what : History)
        qWarning("  %s", qPrintable(what));
}

void TMonkey::Summary(int actions) const
{
    qInfo("monkey: %d actions took %d steps; New %d, Start/Pause %d, Step %d, Help %d, About %d, "
          "Exit %d times",
        actions, Steps, Applied[0], Applied[1], Applied[2], Applied[3], Applied[4], Applied[5]);
}

void TMonkey::Act(int index)
{
    Note(QStringLiteral("#%1 ").arg(index));
    // Weights: ticks and clicks most, then sliders and menus.
    const int roll = Pick(100);
    if (roll < 28)
        Ticks(1 + Pick(8));
    else if (roll < 50)
        ClickButton();
    else if (roll < 64)
        ChooseMenuEntry();
    else if (roll < 68)
        PressF1();
    else if (roll < 76)
        DragSlider();
    else if (roll < 84)
        TurnWheel();
    else
        PressSliderKey();
}

// The effect of a command that the user gave through an enabled control.
void TMonkey::Apply(TCommand command)
{
    ++Applied[std::size_t(command)];
    switch (command) {
    case TCommand::New:
        Run = Run == TRun::Paused || Run == TRun::RunningAfterNew ? TRun::RunningAfterNew
                                                                  : TRun::Running;
        StepCount = 0;
        Status = QStringLiteral("New Game");
        break;
    case TCommand::StartStop:
        if (Run == TRun::Running) {
            Run = TRun::Paused;
            MenuCaption = QStringLiteral("Start");
            Status = QStringLiteral("Stop, use Start or step");
        } else {
            Run = TRun::Running;
            MenuCaption = QStringLiteral("&Pause");
        }
        break;
    case TCommand::Step:
        Stepped();
        Status = QStringLiteral("Step mode");
        break;
    case TCommand::Help:
        ++HelpRequests;
        CheckHelpMessage();
        break;
    case TCommand::About:
    case TCommand::Exit:
        break;
    }
}

void TMonkey::Stepped()
{
    StepCount = StepCount > Flitters::CounterLimit ? 1 : StepCount + 1;
    StepShown = QString::number(StepCount);
    Status.reset(); // a refresh may post any of its messages
    ++Steps;
}

// One tick of the step timer, which only a running timer gives.
void TMonkey::Tick()
{
    if (Gate.Tick())
        Stepped();
}

void TMonkey::Ticks(int count)
{
    History.back() += QStringLiteral("%1 ticks").arg(count);
    for (int i = 0; i < count; ++i)
        Tick();
}

void TMonkey::MakeActive()
{
    if (QApplication::activeWindow() == &Frm)
        return;
    Frm.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Frm));
}

void TMonkey::ClickButton()
{
    static const std::array<std::pair<const char*, TCommand>, 4> buttons { {
        { "btnReset", TCommand::New },
        { "btnStartStop", TCommand::StartStop },
        { "btnStep", TCommand::Step },
        { "btnHelp", TCommand::Help },
    } };
    const auto& [name, command] = buttons[Pick(int(buttons.size()))];
    auto* button = Find<QPushButton>(name);
    const bool enabled = button->isEnabled();
    ViewerStarts = Pick(8) != 0;
    History.back() += QStringLiteral("click %1%2%3")
                          .arg(QLatin1String(name), enabled ? "" : " (disabled)",
                              command == TCommand::Help && !ViewerStarts ? ", no viewer" : "");
    QTest::mouseClick(button, Qt::LeftButton);
    if (enabled)
        Apply(command);
}

// Opens the menu with its keyboard accelerator and chooses the entry by its letter or with
// the mouse, as a user does; a disabled entry does nothing.
void TMonkey::ChooseMenuEntry()
{
    struct TEntry {
        const char* Name;
        const char* Menu;
        Qt::Key MenuKey;
        TCommand Command;
    };
    static const std::array<TEntry, 6> entries { {
        { "mniNew", "mniGame", Qt::Key_G, TCommand::New },
        { "mniStartStop", "mniGame", Qt::Key_G, TCommand::StartStop },
        { "mniStep", "mniGame", Qt::Key_G, TCommand::Step },
        { "mniExit", "mniGame", Qt::Key_G, TCommand::Exit },
        { "mniAbout", "mniHelp", Qt::Key_H, TCommand::About },
        { "mniContents", "mniHelp", Qt::Key_H, TCommand::Help },
    } };
    const TEntry& entry = entries[Pick(int(entries.size()))];
    auto* action = Find<QAction>(entry.Name);
    auto* menu = Find<QMenu>(entry.Menu);
    const bool enabled = action->isEnabled();
    const qsizetype amp = action->text().indexOf(u'&');
    const bool byLetter = amp >= 0 && Pick(2) == 0;
    const int aboutClose = Pick(3);
    ViewerStarts = Pick(8) != 0;
    History.back() += QStringLiteral("menu %1 > %2 by %3%4")
                          .arg(QLatin1String(entry.Menu), action->text(),
                              byLetter ? "letter" : "mouse", enabled ? "" : " (disabled)");

    MakeActive();
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(&Frm, entry.MenuKey, Qt::AltModifier);
    QVERIFY2(menu->isVisible(), "the menu did not open");

    // About runs its own modal loop; this closes it from inside, after some ticks.
    bool aboutOpened = false;
    QTimer aboutCloser;
    aboutCloser.setSingleShot(true);
    QObject::connect(&aboutCloser, &QTimer::timeout, [&] {
        auto close = qScopeGuard([&] { CloseAbout(aboutClose); });
        aboutOpened = QApplication::activeModalWidget() == &About;
        const int ticks = Pick(4);
        History.back() += QStringLiteral(", %1 ticks in About").arg(ticks);
        for (int i = 0; i < ticks; ++i)
            Tick();
        QCOMPARE(Find<QLineEdit>("edtStep")->text(), StepShown);
    });
    if (entry.Command == TCommand::About)
        aboutCloser.start(0);

    if (byLetter) {
        const QChar letter = action->text().at(amp + 1).toUpper();
        QTest::keyClick(menu, Qt::Key(Qt::Key_A + (letter.unicode() - u'A')));
    } else {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    CloseMenus();

    if (entry.Command == TCommand::About) {
        QVERIFY2(aboutOpened, "About did not open as the modal dialog");
        QCOMPARE(About.result(), aboutClose == 1 ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QVERIFY(!About.isVisible());
    }
    if (entry.Command == TCommand::Exit) {
        // Exit closes the window; it is shown again to go on.
        QVERIFY2(!Frm.isVisible(), "Exit left the window open");
        Frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Frm));
    }
    if (enabled)
        Apply(entry.Command);
}

void TMonkey::CloseAbout(int how)
{
    const char* ways[] = { "OK", "Escape", "Enter" };
    History.back() += QStringLiteral(", closed by %1").arg(QLatin1String(ways[how]));
    if (how == 0)
        QTest::mouseClick(About.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    else
        QTest::keyClick(&About, how == 1 ? Qt::Key_Escape : Qt::Key_Return);
}

// A user leaves no menu open: Escape closes what a choice left.
void TMonkey::CloseMenus()
{
    for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i)
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    if (QApplication::focusWidget() == Frm.menuBar())
        QTest::keyClick(Frm.menuBar(), Qt::Key_Escape);
}

// Help asked the viewer for the manual's contents; with no viewer a message names the file,
// and the user closes it.
void TMonkey::CheckHelpMessage()
{
    QCOMPARE(Asked.size(), HelpRequests);
    QCOMPARE(Asked.last(), HelpUrl);
    auto* box = Frm.findChild<QMessageBox*>(QStringLiteral("HelpMessage"));
    if (ViewerStarts) {
        QVERIFY2(!box, "a help message although the viewer started");
        return;
    }
    QVERIFY2(box && box->isVisible(), "no help message although no viewer started");
    QVERIFY2(
        box->text().contains(QDir::toNativeSeparators(Help::HelpFile())), qPrintable(box->text()));
    if (Pick(2) == 0)
        QTest::keyClick(box, Qt::Key_Escape);
    else
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(!box->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TMonkey::PressF1()
{
    static const char* const targets[] = { "btnReset", "btnStartStop", "btnStep", "btnHelp",
        "barFoodGain", "barWinPrize", "barLostPrize", "edtStep", "edtBestLifeLevel" };
    QWidget* target = Find<QWidget>(targets[Pick(int(std::size(targets)))]);
    if (!target->isEnabled())
        target = &Frm;
    ViewerStarts = Pick(8) != 0;
    History.back() += QStringLiteral("F1 on %1%2")
                          .arg(target->objectName(), ViewerStarts ? "" : ", no viewer");
    MakeActive();
    if (QTest::currentTestFailed())
        return;
    target->setFocus();
    QTest::keyClick(target, Qt::Key_F1);
    Apply(TCommand::Help);
}

void TMonkey::SliderMoved(TSliderState& slider, int position)
{
    auto* bar = Find<QSlider>(slider.Name);
    slider.Position = std::clamp(position, bar->minimum(), bar->maximum());
}

// Presses the handle and drags it inside the groove or past one of its ends.
void TMonkey::DragSlider()
{
    TSliderState& slider = AnySlider();
    auto* bar = Find<QSlider>(slider.Name);
    const QPoint from = SliderPart(bar, QStyle::SC_SliderHandle).center();
    const int where = Pick(4);
    const int y = where == 0 ? -30 : where == 1 ? bar->height() + 30 : Pick(bar->height());
    const QPoint to(from.x(), y);
    History.back()
        += QStringLiteral("drag %1 from y %2 to y %3").arg(slider.Name).arg(from.y()).arg(y);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, to);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    // Past an end the handle stops there; the minimum is at the top.
    if (where == 0)
        SliderMoved(slider, bar->minimum());
    else if (where == 1)
        SliderMoved(slider, bar->maximum());
    else
        SliderMoved(slider, bar->value());
}

// A notch moves a slider by the desktop's wheel lines, at most a page per turn; turning away
// from the user moves the handle up, toward the minimum.
void TMonkey::TurnWheel()
{
    TSliderState& slider = AnySlider();
    auto* bar = Find<QSlider>(slider.Name);
    const int notches = Pick(2) == 0 ? -1 - Pick(2) : 1 + Pick(2);
    History.back() += QStringLiteral("wheel %1 notches over %2").arg(notches).arg(slider.Name);
    WheelOver(bar, 120 * notches);
    const int lines = notches * QApplication::wheelScrollLines() * bar->singleStep();
    SliderMoved(slider, slider.Position - std::clamp(lines, -bar->pageStep(), bar->pageStep()));
}

void TMonkey::PressSliderKey()
{
    struct TKey {
        Qt::Key Key;
        const char* Name;
    };
    static const std::array<TKey, 6> keys { { { Qt::Key_Up, "Up" }, { Qt::Key_Down, "Down" },
        { Qt::Key_PageUp, "PageUp" }, { Qt::Key_PageDown, "PageDown" }, { Qt::Key_Home, "Home" },
        { Qt::Key_End, "End" } } };
    TSliderState& slider = AnySlider();
    auto* bar = Find<QSlider>(slider.Name);
    const TKey& key = keys[Pick(int(keys.size()))];
    History.back() += QStringLiteral("key %1 on %2").arg(QLatin1String(key.Name), slider.Name);
    bar->setFocus();
    QTest::keyClick(bar, key.Key);
    const int p = slider.Position;
    switch (key.Key) {
    case Qt::Key_Up:
        return SliderMoved(slider, p - bar->singleStep());
    case Qt::Key_Down:
        return SliderMoved(slider, p + bar->singleStep());
    case Qt::Key_PageUp:
        return SliderMoved(slider, p - bar->pageStep());
    case Qt::Key_PageDown:
        return SliderMoved(slider, p + bar->pageStep());
    case Qt::Key_Home:
        return SliderMoved(slider, bar->minimum());
    default:
        return SliderMoved(slider, bar->maximum());
    }
}

void TMonkey::Check()
{
    QVERIFY2(!QApplication::activePopupWidget(), "a menu stayed open");
    QVERIFY2(!QApplication::activeModalWidget(), "a dialog stayed open");
    QVERIFY(Frm.isVisible());

    // The row of the run-control state table.
    const bool paused = Run == TRun::Paused || Run == TRun::RunningAfterNew;
    const bool timer = Run == TRun::Running || Run == TRun::RunningAfterNew;
    auto* startStop = Find<QPushButton>("btnStartStop");
    auto* menuStartStop = Find<QAction>("mniStartStop");
    QCOMPARE(Frm.Paused(), paused);
    QCOMPARE(Frm.StepTimer().isActive(), timer);
    QCOMPARE(startStop->isEnabled(), Run != TRun::Idle);
    QCOMPARE(menuStartStop->isEnabled(), Run != TRun::Idle);
    QCOMPARE(startStop->text(), paused ? QStringLiteral("Start") : QStringLiteral("Pause"));
    QCOMPARE(menuStartStop->text(), MenuCaption);
    QCOMPARE(Find<QPushButton>("btnStep")->isEnabled(), paused);
    QCOMPARE(Find<QAction>("mniStep")->isEnabled(), paused);
    QCOMPARE(Find<QWidget>("imgWelcome")->isVisible(), Run == TRun::Idle);
    if (Status)
        QCOMPARE(Frm.StatusText(), *Status);

    QCOMPARE(Frm.World().StepCount, StepCount);
    QCOMPARE(Find<QLineEdit>("edtStep")->text(), StepShown);

    // Bests never fall and are never below the values shown beside them.
    const char* const pairs[][2] = { { "edtAvgAge", "edtBestAge" },
        { "edtavgHealth", "edtBestHealth" }, { "edtLifeLevel", "edtBestLifeLevel" } };
    for (std::size_t i = 0; i < Bests.size(); ++i) {
        bool ok = false;
        const qint64 best = Find<QLineEdit>(pairs[i][1])->text().toLongLong(&ok);
        QVERIFY(ok);
        QVERIFY2(best >= Bests[i], pairs[i][1]);
        Bests[i] = best;
        const QString shown = Find<QLineEdit>(pairs[i][0])->text();
        if (!shown.isEmpty())
            QVERIFY2(best >= shown.toLongLong(), pairs[i][1]);
    }

    for (const TSliderState& slider : Sliders)
        QCOMPARE(Find<QSlider>(slider.Name)->value(), slider.Position);
    QCOMPARE(Frm.World().FoodGain, TfrmMain::FoodGainFor(Sliders[0].Position));
    QCOMPARE(Frm.World().WinPrize, TfrmMain::WinPrizeFor(Sliders[1].Position));
    QCOMPARE(Frm.World().LostPrize, TfrmMain::LostPrizeFor(Sliders[2].Position));
    QCOMPARE(Asked.size(), HelpRequests);
}

// The offscreen platform warns of every window feature it lacks (raise, keyboard grabs);
// thousands of those would crowd out the test's own messages.
QtMessageHandler QtHandler = nullptr;
void QuietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(u"This plugin does not support"))
        return;
    QtHandler(type, context, message);
}

// A number from the environment, or fallback when the variable is unset.
std::optional<quint64> EnvNumber(const char* name, quint64 fallback, quint64 max)
{
    const QByteArray text = qgetenv(name);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok || value > max)
        return std::nullopt;
    return value;
}

} // namespace

class tst_Monkey : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QtHandler = qInstallMessageHandler(QuietPlatform); }
    void randomActions();
};

void tst_Monkey::randomActions()
{
    const auto seed = EnvNumber("AFLITTERS_MONKEY_SEED", std::random_device {}(), 4294967295u);
    QVERIFY2(seed, "AFLITTERS_MONKEY_SEED must be a whole number from 0 to 4294967295");
    const auto actions = EnvNumber("AFLITTERS_MONKEY_ACTIONS", 10000, 100000000);
    QVERIFY2(actions && *actions > 0, "AFLITTERS_MONKEY_ACTIONS must be a whole number above 0");
    qInfo("monkey: seed %llu, %llu actions", *seed, *actions);

    Help::SetHelpFile(Help::HelpFileFor(QStringLiteral(AFLITTERS_BUILD_BIN_DIR)));
    auto restore = qScopeGuard([] {
        Help::SetViewer({});
        Help::SetHelpFile({});
    });
    TfrmMain frm;
    TAboutBox about;
    frm.SetAboutBox(&about);
    frm.World().Random.Seed(std::uint32_t(*seed)); // the same world for the same seed
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    TMonkey monkey(std::uint32_t(*seed), frm, about);
    monkey.Check();
    for (int i = 0; i < int(*actions); ++i) {
        monkey.Act(i);
        if (!QTest::currentTestFailed())
            monkey.Check();
        if (QTest::currentTestFailed()) {
            monkey.Report(std::uint32_t(*seed), i);
            return;
        }
    }
    monkey.Summary(int(*actions));
}

QTEST_MAIN(tst_Monkey)
#include "tst_Monkey.moc"
