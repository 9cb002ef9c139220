// View > Speed and the stepping of big worlds: the four speeds and their periods, the
// deferred refresh of Faster and Fastest (every step sampled, shown on frames), and a world
// stepped on its own thread (ticks not queued during a step, Pause after the step in progress,
// the window answering while a step runs).
#include "DefaultWorld.h"
#include "Main.h"
#include "OsLine.h"
#include "Stepper.h"
#include "TimerTicks.h"
#include "WorldJson.h"
#include "WorldView.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using OsLine::TOsLine;
using TSpeed = TfrmMain::TSpeed;

Q_DECLARE_METATYPE(TSpeed)

namespace {

// A window with both of its timers' ticks held back: the test gives them.
struct TWindow {
    TfrmMain frm;
    TTickGate steps { frm.StepTimer() };
    TTickGate frames { frm.FrameTimer() };
    QSignalSpy messages { &frm, &TfrmMain::StatusMessage };

    explicit TWindow(std::uint32_t seed)
    {
        frm.show();
        frm.SetSeed(seed);
    }
    template <typename T> T* Find(const char* name) { return frm.findChild<T*>(name); }
    QString Text(const char* name) { return Find<QLineEdit>(name)->text(); }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
    QStringList Messages() const
    {
        QStringList all;
        for (const QList<QVariant>& m : messages)
            all << m.at(0).toString();
        return all;
    }
};

// The default world as the window sets it up from a seed, k steps on.
Flitters::TWorld Reference(std::uint32_t seed, int steps)
{
    return DefaultWorld(seed, steps);
}

// Holds the stepping thread's next step at its start until released; later steps run on.
class THeldStep {
public:
    explicit THeldStep(TStepper& stepper) : Stepper(stepper)
    {
        Stepper.SetBeforeStep([this] {
            if (Held.exchange(false)) {
                In.release();
                Out.acquire();
            }
        });
    }
    ~THeldStep() { Stepper.SetBeforeStep({}); }
    // Blocks until the held step has begun.
    void Entered() { In.acquire(); }
    void Release() { Out.release(); }

private:
    TStepper& Stepper;
    std::atomic<bool> Held { true };
    QSemaphore In;
    QSemaphore Out;
};

const char* const Charts[] = { "AgeLine", "HealthLine", "LifeLevelLine" };
const char* const Edits[] = { "edtStep", "edtAvgAge", "edtavgHealth", "edtLifeLevel",
    "edtBestAge", "edtBestHealth", "edtBestLifeLevel" };

} // namespace

class tst_Speeds : public QObject {
    Q_OBJECT

private slots:
    void entries_data();
    void entries();
    void intervalPlaces_data();
    void intervalPlaces();
    void deferredRefreshMatchesNormal_data();
    void deferredRefreshMatchesNormal();
    void deferredStepsWaitForAFrame();
    void pauseShowsTheLatestStep();
    void threadedStepsAreTheModels_data();
    void threadedStepsAreTheModels();
    void tickDuringAStepIsNotQueued();
    void pauseAfterTheStepInProgress();
    void stepModeFollowsTheThreadsStep();
};

void tst_Speeds::entries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("key");
    QTest::addColumn<TSpeed>("speed");
    QTest::addColumn<int>("interval");
    QTest::newRow("Normal") << "mniSpeedNormal" << int(Qt::Key_1) << TSpeed::Normal << 150;
    QTest::newRow("Fast") << "mniSpeedFast" << int(Qt::Key_2) << TSpeed::Fast << 15;
    QTest::newRow("Faster") << "mniSpeedFaster" << int(Qt::Key_3) << TSpeed::Faster << 1;
    QTest::newRow("Fastest") << "mniSpeedFastest" << int(Qt::Key_4) << TSpeed::Fastest << 0;
}

// Each entry by menu and by Ctrl+1 to Ctrl+4: the speed, the timer's period, one entry checked.
void tst_Speeds::entries()
{
    QFETCH(QString, entry);
    QFETCH(int, key);
    QFETCH(TSpeed, speed);
    QFETCH(int, interval);

    for (bool byKey : { false, true }) {
        TWindow w(1);
        QCOMPARE(w.frm.Speed(), TSpeed::Normal);
        auto* action = w.Find<QAction>(qPrintable(entry));
        if (byKey) {
            QApplication::setActiveWindow(&w.frm);
            QTest::keyClick(&w.frm, Qt::Key(key), Qt::ControlModifier);
        } else {
            action->trigger();
        }
        QCOMPARE(w.frm.Speed(), speed);
        QCOMPARE(w.frm.StepTimer().interval(), interval);
        for (const char* other :
            { "mniSpeedNormal", "mniSpeedFast", "mniSpeedFaster", "mniSpeedFastest" })
            QCOMPARE(w.Find<QAction>(other)->isChecked(), entry == QLatin1String(other));
    }
}

void tst_Speeds::intervalPlaces_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("fast");
    QTest::addColumn<int>("faster");
    QTest::newRow("the default") << 150 << 150 << 15 << 1;
    QTest::newRow("300: twice as slow") << 300 << 300 << 30 << 2;
    QTest::newRow("25: a tenth rounds up from 2.5") << 25 << 25 << 3 << 1;
    QTest::newRow("10, the shortest: Fast and Faster held at 1 ms") << 10 << 10 << 1 << 1;
    QTest::newRow("10000, the longest") << 10000 << 10000 << 1000 << 67;
}

// The interval sets Normal's period; Fast and Faster keep their places beside it.
void tst_Speeds::intervalPlaces()
{
    QFETCH(int, given);
    QFETCH(int, normal);
    QFETCH(int, fast);
    QFETCH(int, faster);

    TWindow w(1);
    w.frm.SetSpeed(TSpeed::Fast);
    w.frm.SetInterval(given);
    QCOMPARE(w.frm.Interval(TSpeed::Normal), normal);
    QCOMPARE(w.frm.Interval(TSpeed::Fast), fast);
    QCOMPARE(w.frm.Interval(TSpeed::Faster), faster);
    QCOMPARE(w.frm.Interval(TSpeed::Fastest), 0);
    QCOMPARE(w.frm.StepTimer().interval(), fast);
    w.frm.SetSpeed(TSpeed::Normal);
    QCOMPARE(w.frm.StepTimer().interval(), normal);
}

void tst_Speeds::deferredRefreshMatchesNormal_data()
{
    QTest::addColumn<TSpeed>("speed");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("framesEvery"); // a frame tick after every this many ticks
    QTest::newRow("Fast, 70 ticks") << TSpeed::Fast << 70 << 0;
    QTest::newRow("Faster, 70 ticks, a frame every 9") << TSpeed::Faster << 70 << 9;
    QTest::newRow("Faster, 600 ticks, no frame") << TSpeed::Faster << 600 << 0;
    QTest::newRow("Fastest, 3 ticks, a frame after each") << TSpeed::Fastest << 3 << 1;
}

// Whatever the speed, every step reaches the averages, bests, charts and messages: after the
// same steps the window shows what a Normal run shows, pixel for pixel.
void tst_Speeds::deferredRefreshMatchesNormal()
{
    QFETCH(TSpeed, speed);
    QFETCH(int, ticks);
    QFETCH(int, framesEvery);

    TWindow fast(4242);
    fast.frm.SetSpeed(speed);
    fast.Click("btnReset");
    for (int i = 1; i <= ticks; ++i) {
        QVERIFY(fast.steps.Tick());
        if (framesEvery && i % framesEvery == 0)
            QVERIFY(fast.frames.Tick());
    }
    fast.Click("btnStartStop"); // Pause shows the latest step at once
    const std::uint64_t steps = fast.frm.Steps();
    QVERIFY(steps >= std::uint64_t(ticks));

    TWindow normal(4242);
    normal.Click("btnReset");
    for (std::uint64_t i = 0; i < steps; ++i)
        QVERIFY(normal.steps.Tick());
    normal.Click("btnStartStop");

    QCOMPARE(Store::WorldText(fast.frm.World(), steps), Store::WorldText(normal.frm.World(), steps));
    for (const char* edit : Edits)
        QCOMPARE(fast.Text(edit), normal.Text(edit));
    for (const char* chart : Charts) {
        const auto* a = fast.Find<TOsLine>(chart);
        const auto* b = normal.Find<TOsLine>(chart);
        QCOMPARE(a->Count(), b->Count());
        for (int k = 0; k < TOsLine::HistorySize; ++k)
            QCOMPARE(a->History(k), b->History(k));
        QCOMPARE(a->Bitmap(), b->Bitmap());
    }
    QCOMPARE(fast.Find<OsLine::TImage>("imgGarden")->Bitmap(),
        normal.Find<OsLine::TImage>("imgGarden")->Bitmap());
    QCOMPARE(fast.Messages(), normal.Messages());
    QCOMPARE(fast.frm.StatusText(), normal.frm.StatusText());
}

// At Faster a step is sampled at once and shown with the next frame.
void tst_Speeds::deferredStepsWaitForAFrame()
{
    TWindow w(7);
    w.frm.SetSpeed(TSpeed::Faster);
    w.Click("btnReset");
    QVERIFY(w.steps.Tick());
    const QImage garden = w.Find<OsLine::TImage>("imgGarden")->Bitmap();
    const QImage chart = w.Find<TOsLine>("AgeLine")->Bitmap();
    QVERIFY(w.steps.Tick());
    QVERIFY(w.steps.Tick());
    QCOMPARE(w.Find<TOsLine>("AgeLine")->Count(), 3);
    QCOMPARE(w.Text("edtStep"), QStringLiteral("0"));
    QCOMPARE(w.Find<OsLine::TImage>("imgGarden")->Bitmap(), garden);
    QCOMPARE(w.Find<TOsLine>("AgeLine")->Bitmap(), chart);
    // The first step's three best messages are posted, the status line waits for the frame.
    QCOMPARE(w.Messages().mid(1, 3),
        QStringList({ "best age achived!", "best health achived!", "best life achived!" }));
    QCOMPARE(w.frm.StatusText(), QStringLiteral("New Game"));
    QVERIFY(w.frm.FrameTimer().isActive());

    QVERIFY(w.frames.Tick());
    QCOMPARE(w.Text("edtStep"), QStringLiteral("3"));
    QVERIFY(w.Find<OsLine::TImage>("imgGarden")->Bitmap() != garden);
    QVERIFY(w.Find<TOsLine>("AgeLine")->Bitmap() != chart);
    QCOMPARE(w.frm.StatusText(), w.Messages().last());
    // Back at Normal every step is shown as it is taken, and the frames stop.
    w.frm.SetSpeed(TSpeed::Normal);
    QVERIFY(w.steps.Tick());
    QCOMPARE(w.Text("edtStep"), QStringLiteral("4"));
    QVERIFY(w.frames.Tick());
    QVERIFY(!w.frm.FrameTimer().isActive());
}

void tst_Speeds::pauseShowsTheLatestStep()
{
    TWindow w(11);
    w.Find<QAction>("mniSpeedFastest")->trigger();
    w.Click("btnReset");
    QVERIFY(w.steps.Tick());
    QVERIFY(w.frm.Steps() >= 1);
    w.Click("btnStartStop");
    QCOMPARE(w.Text("edtStep"), QString::number(w.frm.World().StepCount));
    QCOMPARE(w.frm.StatusText(), QStringLiteral("Stop, use Start or step"));
    QCOMPARE(w.Find<TOsLine>("AgeLine")->Count(), int(std::min<std::uint64_t>(w.frm.Steps(), 500)));
    QVERIFY(w.frames.Tick());
    QVERIFY(!w.frm.FrameTimer().isActive());
    // Step while paused shows at once, at any speed.
    w.Click("btnStep");
    QCOMPARE(w.Text("edtStep"), QString::number(w.frm.World().StepCount));
    QCOMPARE(w.frm.StatusText(), QStringLiteral("Step mode"));
}

void tst_Speeds::threadedStepsAreTheModels_data()
{
    QTest::addColumn<TSpeed>("speed");
    QTest::addColumn<int>("ticks");
    QTest::newRow("Normal, 25 ticks") << TSpeed::Normal << 25;
    QTest::newRow("Faster, 40 ticks") << TSpeed::Faster << 40;
}

// A world stepped on its own thread goes as the model does, and every step reaches the charts.
void tst_Speeds::threadedStepsAreTheModels()
{
    QFETCH(TSpeed, speed);
    QFETCH(int, ticks);

    TWindow w(31);
    w.frm.SetThreadedSlots(10); // the default world's 50 slots go on the thread
    w.frm.SetSpeed(speed);
    w.Click("btnReset");
    QVERIFY(w.frm.Stepper());
    for (int i = 0; i < ticks; ++i) {
        QVERIFY(w.steps.Tick());
        w.frm.Settle(); // the step asked for is done and taken
    }
    QCOMPARE(w.frm.Steps(), std::uint64_t(ticks));
    QCOMPARE(Store::WorldText(w.frm.World(), w.frm.Steps()),
        Store::WorldText(Reference(31, ticks), std::uint64_t(ticks)));
    QVERIFY(w.frames.Tick());
    QCOMPARE(w.Text("edtStep"), QString::number(ticks));
    QCOMPARE(w.Text("edtAvgAge"), QString::number(Flitters::AverageAge(w.frm.World())));
    for (const char* chart : Charts)
        QCOMPARE(w.Find<TOsLine>(chart)->Count(), ticks);

    // New makes the default world, which steps on the window's thread again by default.
    w.frm.SetThreadedSlots(TfrmMain::DefaultThreadedSlots);
    w.Click("btnReset");
    QVERIFY(!w.frm.Stepper());
}

// A tick that falls due while the thread's step runs asks for no second step.
void tst_Speeds::tickDuringAStepIsNotQueued()
{
    TWindow w(5);
    w.frm.SetThreadedSlots(10);
    w.Click("btnReset");
    THeldStep held(*w.frm.Stepper());
    QVERIFY(w.steps.Tick());
    held.Entered();
    QVERIFY(w.steps.Tick());
    QVERIFY(w.steps.Tick());
    held.Release();
    w.frm.Settle();
    QCOMPARE(w.frm.Steps(), 1u);
    QCOMPARE(Store::WorldText(w.frm.World(), 1), Store::WorldText(Reference(5, 1), 1));
}

// At Fastest the thread steps on by itself; Pause lets the step in progress finish and asks
// for no other. While that step runs the window answers its menus and keys.
void tst_Speeds::pauseAfterTheStepInProgress()
{
    TWindow w(8);
    w.frm.SetThreadedSlots(10);
    w.frm.SetSpeed(TSpeed::Fastest);
    w.Click("btnReset");
    THeldStep held(*w.frm.Stepper());
    QVERIFY(w.steps.Tick());
    held.Entered(); // the first step is in progress, and held there

    QApplication::setActiveWindow(&w.frm);
    QTest::keyClick(&w.frm, Qt::Key_F2);
    QVERIFY(w.frm.WorldView() && w.frm.WorldView()->isVisible());
    QVERIFY(w.frames.Tick());
    QCOMPARE(w.frm.Steps(), 0u);
    w.Click("btnStartStop");
    QVERIFY(w.frm.Paused());
    QCOMPARE(w.frm.StatusText(), QStringLiteral("Stop, use Start or step"));
    QVERIFY(!w.frm.Stepper()->Idle()); // the step goes on after Pause

    held.Release();
    w.frm.Settle();
    QVERIFY(w.frm.Stepper()->Idle());
    QCOMPARE(w.frm.Steps(), 1u);
    QCOMPARE(Store::WorldText(w.frm.World(), 1), Store::WorldText(Reference(8, 1), 1));
    QCOMPARE(w.Text("edtStep"), QStringLiteral("1"));
    for (const char* chart : Charts)
        QCOMPARE(w.Find<TOsLine>(chart)->Count(), 1);
    QCOMPARE(w.frm.WorldView()->World(), &w.frm.World());
}

// Step on the thread: the step's own refresh first, then "Step mode", as on the window's thread.
void tst_Speeds::stepModeFollowsTheThreadsStep()
{
    TWindow w(2024);
    w.frm.SetThreadedSlots(10);
    w.Click("btnReset");
    w.Click("btnStartStop");
    for (int i = 0; i < 21; ++i) {
        w.Click("btnStep");
        w.frm.Settle();
    }
    QCOMPARE(w.frm.Steps(), 21u);
    QCOMPARE(w.Messages().last(), QStringLiteral("Step mode"));
    QCOMPARE(w.Messages().mid(w.Messages().size() - 2, 1), QStringList { "population grow up" });
    QCOMPARE(w.frm.StatusText(), QStringLiteral("Step mode"));
    QCOMPARE(w.Text("edtStep"), QStringLiteral("21"));
}

QTEST_MAIN(tst_Speeds)
#include "tst_Speeds.moc"
