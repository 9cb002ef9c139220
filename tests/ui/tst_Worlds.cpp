// Open World and Save World in the main window: the opened world shown paused with the
// sliders at its parameters, every refusal leaving the window's world as it was, saving,
// the file dialogs' seam and the command line's WORLD.
#include "AFlitters.h"
#include "CommandLine.h"
#include "Main.h"
#include "OsLine.h"
#include "Stepper.h"
#include "TimerTicks.h"
#include "WorldDialogs.h"
#include "WorldFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QWidget>

#include <memory>
#include <sys/stat.h>

using WorldDialogs::TPurpose;

// QTest keeps table values as metatypes, which addColumn<TPurpose> and QFETCH further down rely
// on. The macro has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(TPurpose)

namespace {

// A world as the runner sets it up: seed, parameters, set-up, steps.
Flitters::TWorld MakeWorld(std::uint32_t seed, std::int32_t foodGain, std::int32_t winPrize,
    std::int32_t lostPrize, int steps, std::int32_t width = 305, std::int32_t height = 193,
    std::size_t flitters = 20, std::size_t food = 30)
{
    Flitters::TWorld w(flitters, food);
    // InitPopulation is handed nothing but the world, so the seed, the field size and the
    // parameters all have to be in it before that call.
    w.Random.Seed(seed);
    w.FieldWidth = width;
    w.FieldHeight = height;
    w.FoodGain = foodGain;
    w.WinPrize = winPrize;
    w.LostPrize = lostPrize;
    Flitters::InitPopulation(w);
    // With steps at 0 the world stays just as InitPopulation left it, which the test of the big
    // world uses.
    for (int i = 0; i < steps; ++i)
        Flitters::StepPopulation(w);
    return w;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a missing file
// shows up as a failed comparison with the world's text and not as an error of its own.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test drives a real main window through widgets found by their object names. What should
// come out is worked out apart from the window: a second TWorld is stepped with StepPopulation,
// and the two are compared as Store's text. The window's own steps are taken one at a time through
// the gate's Tick(), so a test knows exactly how many there have been.
class tst_Worlds : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gameMenu();
    void saveEnabledOnceAWorldExists();
    void openShowsTheWorldPaused_data();
    void openShowsTheWorldPaused();
    void openedWorldStepsAndRunsOn();
    void otherGardensShowScaled_data();
    void otherGardensShowScaled();
    void bigWorldStepsOnItsOwnThread();
    void openedWorldRunsWithItsKnobs();
    void refusals_data();
    void refusals();
    void menuEntriesAskTheChooser_data();
    void menuEntriesAskTheChooser();
    void saveWritesTheWindowsWorld();
    void failedSaveIsShown();
    void commandLineWorld();
    void runnerContinuesTheWindowsWorld_data();
    void runnerContinuesTheWindowsWorld();

private:
    // The default name gives the same path each time, so a test that needs two files at once has
    // to name them.
    QString Save(const Flitters::TWorld& w, std::uint64_t step, const QString& name = "w.json");
    QString Path(const QString& name) const { return Dir->filePath(name); }
    // The world's members and the step number in one text, so a single comparison covers
    // everything the file format holds.
    std::string Shown() const { return Store::WorldText(frm->World(), frm->Steps()); }
    // findChild gives null when no child has both this name and this type. The tests of messages
    // use that to tell whether a WorldMessage box exists.
    template <typename T> T* Find(const char* name) const { return frm->findChild<T*>(name); }

    // Declared in the order they are built: members are destroyed in reverse, so the gate goes
    // before the window and the window before the directory, as in cleanup().
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TfrmMain> frm;
    std::unique_ptr<TTickGate> gate;
};

// QTest runs this before each test function and before each row of its table, so every row gets an
// empty directory and a window without a world. The gate is built on the window's timer and so
// comes after the window. Waiting for exposure matters for the later checks of visibility and for
// the key presses.
void tst_Worlds::init()
{
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
    frm = std::make_unique<TfrmMain>();
    gate = std::make_unique<TTickGate>(frm->StepTimer());
    frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
}

// Runs after a failed test too. The gate goes first because it was built on the window's timer.
// The chooser is not part of the window and would outlive the test, while the lambdas the tests
// install hold references to their local variables, so it has to be replaced here.
void tst_Worlds::cleanup()
{
    gate.reset();
    frm.reset();
    Dir.reset();
    WorldDialogs::SetChooser({});
}

// Writes through Store and not through the window, so opening is tested apart from the window's
// own saving. The step number is not taken from the world: the caller passes the number of steps
// it has made, as with 250 in MakeWorld and 250 here.
QString tst_Worlds::Save(const Flitters::TWorld& w, std::uint64_t step, const QString& name)
{
    QString path = Path(name);
    Store::SaveWorld(QFile::encodeName(path).toStdString(), w, step);
    return path;
}

void tst_Worlds::gameMenu()
{
    QStringList names;
    for (const QAction* a : Find<QMenu>("mniGame")->actions())
        names << a->objectName();
    // Compares the order as well as the names. Separators are actions too, so N1 and N2 are in the
    // list, and an entry added to the menu has to be added here.
    QCOMPARE(names,
        QStringList({ "mniNew", "mniNewWorld", "mniStartStop", "mniStep", "mniContestLostPrize",
            "N1", "mniOpenWorld", "mniSaveWorld", "N2", "mniExit" }));
}

void tst_Worlds::saveEnabledOnceAWorldExists()
{
    auto* save = Find<QAction>("mniSaveWorld");
    QVERIFY(!save->isEnabled());
    QTest::mouseClick(Find<QPushButton>("btnReset"), Qt::LeftButton);
    QVERIFY(save->isEnabled());

    // A second window, because the first already has a world from New. Its entry has to start out
    // disabled and become enabled by the opening alone.
    TfrmMain other;
    QVERIFY(!other.findChild<QAction*>("mniSaveWorld")->isEnabled());
    QVERIFY(other.OpenWorld(Save(MakeWorld(1, 0, 10, -10, 3), 3)));
    QVERIFY(other.findChild<QAction*>("mniSaveWorld")->isEnabled());
}

void tst_Worlds::openShowsTheWorldPaused_data()
{
    QTest::addColumn<QStringList>("before"); // commands given before the open
    QTest::addColumn<int>("foodGain");
    QTest::addColumn<int>("winPrize");
    QTest::addColumn<int>("lostPrize");
    // The food gain's position is the value itself, but both prize sliders run the other way: a
    // win prize of 10 stands at -10 and a lost prize of -25 at 25. The positions are written out
    // here and not calculated, so a change of sign in the window is noticed.
    QTest::addColumn<int>("foodGainPosition");
    QTest::addColumn<int>("winPrizePosition");
    QTest::addColumn<int>("lostPrizePosition");
    QTest::addColumn<QSize>("garden");
    QTest::addColumn<int>("flitters");
    QTest::addColumn<int>("food");

    const QSize window(305, 193);
    QTest::newRow("idle, default parameters")
        << QStringList {} << 0 << 10 << -10 << 0 << -10 << 10 << window << 20 << 30;
    QTest::newRow("running, the slider ends")
        << QStringList { "new", "tick" } << 50 << -25 << 25 << 50 << 25 << -25 << window << 20 << 30;
    QTest::newRow("paused, the other ends") << QStringList { "new", "tick", "pause" } << 0 << 25
                                            << -25 << 0 << -25 << 25 << window << 20 << 30;
    QTest::newRow("running after New from Paused") << QStringList { "new", "pause", "new" } << 17
                                                   << 3 << 0 << 17 << -3 << 0 << window << 20 << 30;
    // Any world the runner makes: other counts, gardens smaller and larger than the window's.
    QTest::newRow("other counts in the window's garden")
        << QStringList { "new", "tick" } << 5 << 10 << -10 << 5 << -10 << 10 << window << 300 << 7;
    QTest::newRow("a garden of 300 x 193") << QStringList {} << 0 << 10 << -10 << 0 << -10 << 10
                                           << QSize(300, 193) << 20 << 30;
    QTest::newRow("the smallest garden for its counts")
        << QStringList { "new" } << 0 << 10 << -10 << 0 << -10 << 10 << QSize(1, 4) << 1 << 2;
    QTest::newRow("a large garden, many flitters")
        << QStringList { "new", "tick" } << 20 << 10 << -10 << 20 << -10 << 10 << QSize(2000, 1500)
        << 5000 << 4000;
}

void tst_Worlds::openShowsTheWorldPaused()
{
    QFETCH(QStringList, before);
    QFETCH(int, foodGain);
    QFETCH(int, winPrize);
    QFETCH(int, lostPrize);
    QFETCH(int, foodGainPosition);
    QFETCH(int, winPrizePosition);
    QFETCH(int, lostPrizePosition);
    QFETCH(QSize, garden);
    QFETCH(int, flitters);
    QFETCH(int, food);

    // "new" clicks New, "tick" takes one step, and any other word clicks the Start/Stop button.
    // That button toggles, so "pause" only pauses a world that is running, which is why the rows
    // put "new" before it.
    for (const QString& command : before) {
        if (command == u"tick")
            QVERIFY(gate->Tick());
        else
            QTest::mouseClick(
                Find<QPushButton>(command == u"new" ? "btnReset" : "btnStartStop"), Qt::LeftButton);
    }
    // Bests from the window's own run, which the opened world does not carry on.
    Find<QLineEdit>("edtBestAge")->setText("999");
    // The saved world is kept in memory as well, since the averages expected below are calculated
    // from it.
    const Flitters::TWorld w = MakeWorld(5, foodGain, winPrize, lostPrize, 400, garden.width(),
        garden.height(), std::size_t(flitters), std::size_t(food));
    const QString path = Save(w, 400);

    QVERIFY(frm->OpenWorld(path));
    // The window's world, written as text again, has to equal the file byte for byte, so loading
    // may neither drop nor round anything. The step number of 400 is part of the comparison.
    QCOMPARE(Shown(), ReadAll(path).toStdString());
    QVERIFY(frm->Paused());
    QVERIFY(!frm->StepTimer().isActive());
    QVERIFY(Find<QPushButton>("btnStartStop")->isEnabled());
    QCOMPARE(Find<QPushButton>("btnStartStop")->text(), QStringLiteral("Start"));
    QCOMPARE(Find<QAction>("mniStartStop")->text(), QStringLiteral("Start"));
    QVERIFY(Find<QPushButton>("btnStep")->isEnabled());
    QVERIFY(Find<QAction>("mniStep")->isEnabled());
    QVERIFY(!Find<QWidget>("imgWelcome")->isVisible());
    QCOMPARE(Find<QSlider>("barFoodGain")->value(), foodGainPosition);
    QCOMPARE(Find<QSlider>("barWinPrize")->value(), winPrizePosition);
    QCOMPARE(Find<QSlider>("barLostPrize")->value(), lostPrizePosition);
    QCOMPARE(Find<QLineEdit>("edtStep")->text(), QString::number(w.StepCount));
    QCOMPARE(frm->StatusText(), QStringLiteral("Stop, use Start or step"));
    // The averages of the opened world, and bests and charts that begin with them.
    const int age = Flitters::AverageAge(w), health = Flitters::AverageHealth(w);
    QCOMPARE(Find<QLineEdit>("edtAvgAge")->text(), QString::number(age));
    QCOMPARE(Find<QLineEdit>("edtavgHealth")->text(), QString::number(health));
    // A best is never expected below 0: if the first average were -3, the best would still read 0.
    QCOMPARE(Find<QLineEdit>("edtBestAge")->text(), QString::number(std::max(age, 0)));
    QCOMPARE(Find<QLineEdit>("edtBestHealth")->text(), QString::number(std::max(health, 0)));
    // One point, the opened world's own, in the rows where the window had already run as well: the
    // charts start afresh.
    for (const char* name : { "AgeLine", "HealthLine", "LifeLevelLine" })
        QCOMPARE(Find<OsLine::TOsLine>(name)->Count(), 1);
    // The age chart is capped at 150, so an average age of 180 would be drawn as 150 while the
    // edit field still shows 180.
    QCOMPARE(Find<OsLine::TOsLine>("AgeLine")->History(0), double(std::min(age, 150)));
}

void tst_Worlds::openedWorldStepsAndRunsOn()
{
    Flitters::TWorld w = MakeWorld(9, 20, 10, -10, 250);
    // The file is written before w is stepped any further, so w can then serve as the expected
    // world.
    QVERIFY(frm->OpenWorld(Save(w, 250)));
    // Step twice, then Start and two ticks: four steps of the saved world.
    QTest::mouseClick(Find<QPushButton>("btnStep"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("btnStep"), Qt::LeftButton);
    QCOMPARE(frm->StatusText(), QStringLiteral("Step mode"));
    // Start sets the timer going but takes no step itself: 250 saved steps, two by the Step button
    // and two ticks make the 254 expected below.
    QTest::mouseClick(Find<QPushButton>("btnStartStop"), Qt::LeftButton);
    QVERIFY(frm->StepTimer().isActive());
    QVERIFY(gate->Tick());
    QVERIFY(gate->Tick());
    for (int i = 0; i < 4; ++i)
        Flitters::StepPopulation(w);
    QCOMPARE(Shown(), Store::WorldText(w, 254));
    QCOMPARE(Find<QLineEdit>("edtStep")->text(), QString::number(w.StepCount));
    // The point drawn on opening and one for each of the four steps.
    for (const char* name : { "AgeLine", "HealthLine", "LifeLevelLine" })
        QCOMPARE(Find<OsLine::TOsLine>(name)->Count(), 5);
}

void tst_Worlds::otherGardensShowScaled_data()
{
    // Figures as x, y and, for a flitter, its age; the pixels of the 305 x 193 garden image
    // they colour, worked out by hand, and every other pixel black.
    using TFigures = QList<QList<int>>;
    using TPixels = QList<QList<int>>; // x, y, 0 flitter, 1 young flitter, 2 food
    QTest::addColumn<QSize>("garden");
    // Ages lie on both sides of the line between young and grown: 2 and 5 are expected in the
    // young colour, 6, 7 and 9 in the other.
    QTest::addColumn<TFigures>("flitters");
    QTest::addColumn<TFigures>("food");
    // In the first garden coordinates are halved: (201, 101) lands on pixel (100, 50) and (609,
    // 385) on (304, 192). The flitter at (401, 301) and the food at (400, 300) share pixel (200,
    // 150), which shows the flitter, so six figures give five pixels. In the second, 305 / 61 = 5,
    // so x = 60 fills pixels 300 to 304 and x = 30 fills 150 to 154, while rows match one to one.
    QTest::addColumn<TPixels>("pixels");

    // Twice the image each way: a pixel covers 2 x 2 cells.
    QTest::newRow("610 x 386: two cells a pixel")
        << QSize(610, 386) << TFigures { { 0, 0, 9 }, { 201, 101, 2 }, { 401, 301, 7 } }
        << TFigures { { 609, 385 }, { 400, 300 }, { 8, 9 } }
        << TPixels { { 0, 0, 0 }, { 100, 50, 1 }, { 200, 150, 0 }, { 304, 192, 2 }, { 4, 4, 2 } };
    // A fifth of the image's width: a cell covers five pixels of a row.
    QTest::newRow("61 x 193: five pixels a cell")
        << QSize(61, 193) << TFigures { { 0, 0, 6 }, { 60, 192, 5 } } << TFigures { { 30, 100 } }
        << TPixels { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 }, { 4, 0, 0 }, { 300, 192, 1 },
               { 301, 192, 1 }, { 302, 192, 1 }, { 303, 192, 1 }, { 304, 192, 1 }, { 150, 100, 2 },
               { 151, 100, 2 }, { 152, 100, 2 }, { 153, 100, 2 }, { 154, 100, 2 } };
}

// A garden of another size than the image is shown whole, scaled into the image: a pixel
// shows a flitter over food over ground among the cells it covers.
void tst_Worlds::otherGardensShowScaled()
{
    using TFigures = QList<QList<int>>;
    QFETCH(QSize, garden);
    QFETCH(TFigures, flitters);
    QFETCH(TFigures, food);
    // Fetched as TFigures although the column was added as TPixels: both name the same
    // QList<QList<int>>, which is what QFETCH compares.
    QFETCH(TFigures, pixels);

    // Filled by hand without InitPopulation, so the figures stand exactly where the table puts
    // them.
    Flitters::TWorld w(std::size_t(flitters.size()), std::size_t(food.size()));
    w.FieldWidth = garden.width();
    w.FieldHeight = garden.height();
    w.WinPrize = 10;
    for (qsizetype i = 0; i < flitters.size(); ++i)
        w.Population[std::size_t(i)] = { flitters[i][0], flitters[i][1], 50, flitters[i][2], 0.5, 0.5, 0.5 };
    for (qsizetype j = 0; j < food.size(); ++j)
        w.Food[std::size_t(j)] = { food[j][0], food[j][1], 20 };
    QVERIFY(frm->OpenWorld(Save(w, 0)));

    const QImage image = Find<OsLine::TImage>("imgGarden")->Bitmap();
    QCOMPARE(image.size(), QSize(305, 193));
    // Indexed by the third number of each expected pixel: 0 is yellow, 1 red and 2 green.
    const QRgb colours[] = { qRgb(255, 255, 0), qRgb(255, 0, 0), qRgb(0, 128, 0) };
    for (const QList<int>& p : pixels)
        QCOMPARE(QColor(image.pixel(p[0], p[1])), QColor(colours[p[2]]));
    // Counting every pixel that is not black catches stray ones which the list would not reveal.
    // The first row has to give 5 and the second 15, so no pixel may be listed twice.
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += image.pixel(x, y) != qRgb(0, 0, 0);
    QCOMPARE(lit, int(pixels.size()));
    // The scaled garden has no figures to name: its tip is the garden's hint.
    QCOMPARE(frm->GardenTip(QPoint(0, 0)), QStringLiteral("Garden"));
}

// A world too big to step within a frame steps on its own thread, shown scaled as it goes.
void tst_Worlds::bigWorldStepsOnItsOwnThread()
{
    Flitters::TWorld w = MakeWorld(21, 10, 10, -10, 0, 1000, 1000, 20500, 500);
    QVERIFY(frm->OpenWorld(Save(w, 0)));
    // Shows that the window has taken the path with a thread. Without this check the rest could
    // pass on a world stepped in the ordinary way.
    QVERIFY(frm->Stepper());
    const QImage before = Find<OsLine::TImage>("imgGarden")->Bitmap();
    QVERIFY(!before.isNull());
    QTest::mouseClick(Find<QPushButton>("btnStep"), Qt::LeftButton);
    // The step is made on another thread, so the click may return before it is done. Nothing of
    // the world or the widgets is read until Settle() has returned.
    frm->Settle();
    Flitters::StepPopulation(w);
    QCOMPARE(Shown(), Store::WorldText(w, 1));
    QCOMPARE(Find<QLineEdit>("edtStep")->text(), QStringLiteral("1"));
    QCOMPARE(Find<QLineEdit>("edtAvgAge")->text(), QString::number(Flitters::AverageAge(w)));
    QCOMPARE(frm->StatusText(), QStringLiteral("Step mode"));
    QVERIFY(Find<OsLine::TImage>("imgGarden")->Bitmap() != before);
    // One point from opening and one from the step.
    for (const char* name : { "AgeLine", "HealthLine", "LifeLevelLine" })
        QCOMPARE(Find<OsLine::TOsLine>(name)->Count(), 2);
}

// An opened world keeps its knobs and shows its contest rule in the Game menu; the toggle sets
// the rule of the world in the window, and New starts a world of the default knobs with it.
void tst_Worlds::openedWorldRunsWithItsKnobs()
{
    auto* toggle = Find<QAction>("mniContestLostPrize");
    QVERIFY(!toggle->isChecked());
    Flitters::TWorld w = MakeWorld(9, 20, 10, -10, 250);
    // Changed after the 250 steps and before saving, so the file holds values other than the
    // defaults and the next step is the first to use them.
    w.Mutation = 0.8;
    w.HealthLoss = 5;
    w.ContestRule = Flitters::TContestRule::LostPrize;
    QVERIFY(frm->OpenWorld(Save(w, 250)));
    QVERIFY(toggle->isChecked());
    QTest::mouseClick(Find<QPushButton>("btnStep"), Qt::LeftButton);
    Flitters::StepPopulation(w);
    // w was stepped with the changed knobs, so equal texts show that the window stepped with them
    // too and did not merely load them.
    QCOMPARE(Shown(), Store::WorldText(w, 251));

    toggle->trigger();
    QVERIFY(!toggle->isChecked());
    QCOMPARE(frm->World().ContestRule, Flitters::TContestRule::Symmetric);
    QCOMPARE(frm->World().HealthLoss, 5); // the other knobs stay the world's
    // Switched back on so that New has a rule other than the default to carry over. With the
    // default rule, keeping it and resetting it would look the same.
    toggle->trigger();
    QCOMPARE(frm->World().ContestRule, Flitters::TContestRule::LostPrize);

    QTest::mouseClick(Find<QPushButton>("btnReset"), Qt::LeftButton);
    QCOMPARE(frm->World().ContestRule, Flitters::TContestRule::LostPrize);
    QCOMPARE(frm->World().HealthLoss, Flitters::DefaultHealthLoss);
    QCOMPARE(frm->World().Mutation, Flitters::DefaultMutation);
}

void tst_Worlds::refusals_data()
{
    // The kind selects what refusals() does to the world or its path. The numbers in the messages
    // (51, -26 and the smallest 32-bit integer) are the ones set there, so the two have to be
    // changed together.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // after the file's quoted name

    QTest::newRow("a food gain beyond the slider")
        << "food gain"
        << " in this window: its Food Gain of 51 is beyond the slider's 0 to 50";
    QTest::newRow("a win prize beyond the slider")
        << "win prize"
        << " in this window: its Win Prize of -26 is beyond the slider's -25 to 25";
    QTest::newRow("a lost prize beyond the slider")
        << "lost prize"
        << " in this window: its Lost Prize of -2147483648 is beyond the slider's -25 to 25";
    QTest::newRow("a truncated file") << "truncated"
                                      << ": it is truncated (the JSON text ends early)";
    QTest::newRow("no such file") << "missing"
                                  << ": it cannot be read: No such file or directory";
    QTest::newRow("a directory") << "directory"
                                 << ": it is a directory";
    // A pipe with no writer, refused at once instead of waiting for one.
    QTest::newRow("a pipe") << "pipe"
                            << ": it is not a regular file";
}

void tst_Worlds::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    // Starts as a world the window would accept, so that each row has just one reason to be
    // refused.
    Flitters::TWorld w = MakeWorld(3, 0, 10, -10, 10);
    if (kind == u"food gain")
        w.FoodGain = 51;
    if (kind == u"win prize")
        w.WinPrize = -26;
    if (kind == u"lost prize")
        w.LostPrize = std::numeric_limits<std::int32_t>::min();
    // Saved for every row, though the last three kinds then point the path at something else.
    QString path = Save(w, 10);
    if (kind == u"truncated") {
        QFile f(path);
        // Half the file leaves a text that begins as valid JSON and breaks off.
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == u"missing") {
        path = Path("none.json");
    } else if (kind == u"directory") {
        path = Dir->path();
    } else if (kind == u"pipe") {
        path = Path("pipe.json");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }

    // A running world, which the refusal leaves running as it was.
    QTest::mouseClick(Find<QPushButton>("btnReset"), Qt::LeftButton);
    // One step, so that the world differs from a fresh one and a refusal that started it anew
    // would be noticed.
    QVERIFY(gate->Tick());
    const std::string world = Shown();
    const QString status = frm->StatusText();
    const int position = Find<QSlider>("barFoodGain")->value();

    QVERIFY(!frm->OpenWorld(path));
    // The box is still open although OpenWorld has returned, so the message does not hold up the
    // caller. The world behind it has to keep running, as the checks below show.
    auto* box = Find<QMessageBox>("WorldMessage");
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    const QString expected = QStringLiteral("world \"%1\"").arg(path) + message;
    // The verb after "cannot" is left open, while the quoted path and the reason have to appear
    // exactly. The combined text is printed on failure so that both can be compared.
    QVERIFY2(box->text().startsWith(QStringLiteral("cannot ")) && box->text().contains(expected),
        qPrintable(box->text() + " / " + expected));
    QCOMPARE(Shown(), world);
    QVERIFY(frm->StepTimer().isActive());
    QVERIFY(!frm->Paused());
    QCOMPARE(frm->StatusText(), status);
    QCOMPARE(Find<QSlider>("barFoodGain")->value(), position);
    box->close();
}

void tst_Worlds::menuEntriesAskTheChooser_data()
{
    // how: "menu" (the entry triggered), "shortcut" (Ctrl and the key) or "letter" (Alt+G
    // opens the Game menu, then the entry's accelerator letter).
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("how");
    // Used by the "shortcut" and "letter" rows only. Save has two different keys: S with Ctrl, but
    // V as its letter in the menu.
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<TPurpose>("purpose");
    QTest::newRow("Open World... by menu") << "mniOpenWorld"
                                           << "menu" << Qt::Key_O << TPurpose::Open;
    QTest::newRow("Open World... by Ctrl+O") << "mniOpenWorld"
                                             << "shortcut" << Qt::Key_O << TPurpose::Open;
    QTest::newRow("Open World... by Alt+G O") << "mniOpenWorld"
                                              << "letter" << Qt::Key_O << TPurpose::Open;
    QTest::newRow("Save World... by menu") << "mniSaveWorld"
                                           << "menu" << Qt::Key_S << TPurpose::Save;
    QTest::newRow("Save World... by Ctrl+S") << "mniSaveWorld"
                                             << "shortcut" << Qt::Key_S << TPurpose::Save;
    QTest::newRow("Save World... by Alt+G V") << "mniSaveWorld"
                                              << "letter" << Qt::Key_V << TPurpose::Save;
}

// Each entry asks the chooser over the window; a cancelled choice changes nothing.
void tst_Worlds::menuEntriesAskTheChooser()
{
    QFETCH(QString, entry);
    QFETCH(QString, how);
    QFETCH(Qt::Key, key);
    QFETCH(TPurpose, purpose);

    // A world has to exist first: Save World is disabled without one, and triggering a disabled
    // action does nothing.
    QTest::mouseClick(Find<QPushButton>("btnReset"), Qt::LeftButton);
    QVERIFY(gate->Tick());
    // A list and not a single value, so that an entry which asked twice would fail the comparison.
    QList<TPurpose> asked;
    QWidget* owner = nullptr;
    // The empty string stands for a cancelled dialog. The lambda writes to local variables by
    // reference and is valid only until this test ends, when cleanup() replaces it.
    WorldDialogs::SetChooser([&](QWidget* w, TPurpose p) {
        owner = w;
        asked << p;
        return QString();
    });
    const std::string world = Shown();
    // Qt matches shortcuts against the active window, and a test window is not sure to become
    // active by itself.
    QApplication::setActiveWindow(frm.get());
    if (how == u"shortcut") {
        QTest::keyClick(frm.get(), key, Qt::ControlModifier);
    } else if (how == u"letter") {
        QTest::keyClick(frm.get(), Qt::Key_G, Qt::AltModifier);
        auto* menu = Find<QMenu>("mniGame");
        QVERIFY2(menu->isVisible(), "Alt+G did not open the Game menu");
        // Sent to the menu and not to the window: an open menu is a popup, which takes the
        // keyboard.
        QTest::keyClick(menu, key);
    } else {
        frm->findChild<QAction*>(entry)->trigger();
    }
    QCOMPARE(asked, QList<TPurpose> { purpose });
    QCOMPARE(owner, frm.get());
    QCOMPARE(Shown(), world);
    QVERIFY(frm->StepTimer().isActive());
    // The test itself saves nothing, so a file in the directory could only come from the cancelled
    // entry.
    QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), QStringList());
}

void tst_Worlds::saveWritesTheWindowsWorld()
{
    QTest::mouseClick(Find<QPushButton>("btnReset"), Qt::LeftButton);
    for (int i = 0; i < 30; ++i)
        QVERIFY(gate->Tick());
    QString path = Path("saved.json");
    // Answers both entries with the same path, without a dialog.
    WorldDialogs::SetChooser([&](QWidget*, TPurpose) { return path; });
    Find<QAction>("mniSaveWorld")->trigger();
    QCOMPARE(frm->Steps(), 30u);
    QCOMPARE(ReadAll(path).toStdString(), Shown());
    QVERIFY(!Find<QMessageBox>("WorldMessage"));
    // Saved and opened again, the world goes on as the window's would have.
    Flitters::TWorld expected = frm->World();
    // Replaces the window's world with the one from the file, which is why the copy to compare
    // with is taken before this.
    QVERIFY(frm->OpenWorld(path));
    QTest::mouseClick(Find<QPushButton>("btnStep"), Qt::LeftButton);
    Flitters::StepPopulation(expected);
    QCOMPARE(Shown(), Store::WorldText(expected, 31));

    // A name ending in .gz saves it compressed; it opens as the plain one did.
    const QString packed = Path("saved.json.gz");
    QVERIFY(frm->SaveWorld(packed));
    // The two bytes that begin every gzip file, which shows that the content is compressed and not
    // plain text under another name.
    QVERIFY(ReadAll(packed).startsWith("\x1f\x8b"));
    const std::string shown = Shown();
    QVERIFY(frm->OpenWorld(packed));
    QCOMPARE(Shown(), shown);
}

void tst_Worlds::failedSaveIsShown()
{
    QTest::mouseClick(Find<QPushButton>("btnReset"), Qt::LeftButton);
    // The directory "missing" is never created, so no file can be written there.
    const QString path = Path("missing/w.json");
    QVERIFY(!frm->SaveWorld(path));
    auto* box = Find<QMessageBox>("WorldMessage");
    QVERIFY(box);
    // Checked only up to the reason, whose wording is left open.
    QVERIFY2(box->text().startsWith(QStringLiteral("cannot save world \"%1\": ").arg(path)),
        qPrintable(box->text()));
    // Unlike opening a world, a save that fails does not pause the one running.
    QVERIFY(frm->StepTimer().isActive());
    box->close();
}

void tst_Worlds::commandLineWorld()
{
    const Flitters::TWorld w = MakeWorld(11, 5, 10, -10, 77);
    const QString path = Save(w, 77);
    QString none;
    QTextStream err(&none);
    // A seed is given along with the file: the opened world has to come out exactly as saved all
    // the same.
    AFlitters::Apply(AFlitters::ParseCommandLine({ "aflitters", "--seed", "1", path }), *frm, err);
    QVERIFY(frm->Paused());
    QCOMPARE(Shown(), Store::WorldText(w, 77));
    QCOMPARE(Find<QSlider>("barFoodGain")->value(), 5);

    // A new window, since the first now has a world. A file that is not there has to leave this
    // one without any, which the disabled Save entry shows.
    TfrmMain other;
    other.show();
    AFlitters::Apply(
        AFlitters::ParseCommandLine({ "aflitters", "--seed", "1", Path("none.json") }), other, err);
    auto* box = other.findChild<QMessageBox*>("WorldMessage");
    QVERIFY(box);
    QVERIFY(box->text().contains(Path("none.json")));
    QVERIFY(!other.findChild<QAction*>("mniSaveWorld")->isEnabled());
    box->close();
}

void tst_Worlds::runnerContinuesTheWindowsWorld_data()
{
    QTest::addColumn<int>("before"); // ticks before the save
    QTest::addColumn<int>("after"); // ticks after it, in the window and in the runner
    QTest::addColumn<int>("foodGainPosition");
    QTest::newRow("40 + 25 ticks") << 40 << 25 << 0;
    QTest::newRow("a fresh world, 60 ticks, food gain 35") << 0 << 60 << 35;
}

// A world saved by the window and loaded by the runner goes on exactly as in the window.
void tst_Worlds::runnerContinuesTheWindowsWorld()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, foodGainPosition);

    // Set before New, which creates the world, so that every run of the test starts from the same
    // one.
    frm->SetSeed(2024);
    QTest::mouseClick(Find<QPushButton>("btnReset"), Qt::LeftButton);
    Find<QSlider>("barFoodGain")->setSliderPosition(foodGainPosition);
    // Moves the slider as a user would: SliderMove emits actionTriggered and takes the position
    // over as the value, even in the row where the position stays at 0.
    Find<QSlider>("barFoodGain")->triggerAction(QAbstractSlider::SliderMove);
    for (int i = 0; i < before; ++i)
        QVERIFY(gate->Tick());
    const QString path = Path("window.json");
    // Saved in the middle of the run. The window then goes on from its memory and the runner from
    // the file, for the same number of steps.
    QVERIFY(frm->SaveWorld(path));
    for (int i = 0; i < after; ++i)
        QVERIFY(gate->Tick());

    QProcess runner;
    // The path of the runner comes from the build as a string literal. With --every equal to
    // --steps, only the last step is printed after the loaded world.
    runner.start(QStringLiteral(AFLITTERS_SIM_PATH),
        { "--load", path, "--steps", QString::number(after), "--every", QString::number(after),
            "--trace" });
    QVERIFY(runner.waitForFinished(30000));
    QCOMPARE(runner.exitCode(), 0);
    QCOMPARE(runner.readAllStandardError(), QByteArray());
    const QList<QByteArray> rows = runner.readAllStandardOutput().split('\n');
    // The output ends in a newline, so split() adds an empty third piece. A count of 3 therefore
    // means two printed rows.
    QCOMPARE(rows.size(), 3); // the loaded world, the last step, and the end of the text
    // Builds the runner's row by hand around Store's members. The first table row expects step 40
    // + 25 = 65, the second 0 + 60 = 60, so the runner has to carry on the file's count and not
    // begin at 0.
    std::string expected = "{\"step\": " + std::to_string(before + after) + ", ";
    Store::AppendWorldMembers(expected, frm->World());
    QCOMPARE(rows[1].toStdString(), expected + "}");
    // Makes sure the slider did reach the world. Otherwise the second row would compare two runs
    // with the default food gain.
    QCOMPARE(frm->World().FoodGain, foodGainPosition);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(tst_Worlds)
#include "tst_Worlds.moc"
