// Game > New World...: the dialog's fields and refusals, the world it sets up (the runner's
// world for the same settings), and a world too big for the memory limit refused with the
// window's world left as it was.
#include "Main.h"
#include "NewWorldDialog.h"
#include "TimerTicks.h"
#include "WorldJson.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The runner's world for these settings after set-up, as it saves it: the garden, the slots
// and the knobs.
QByteArray RunnerWorld(const TWorldSettings& s, const QString& contest)
{
    // The folder and the file in it are deleted when this goes out of scope, so the saved world
    // has to be read before the return.
    QTemporaryDir dir;
    // A failure comes back as text in place of the world. The caller's comparison then fails and
    // prints the reason.
    if (!dir.isValid())
        return "no temporary folder";
    const QString file = dir.filePath(QStringLiteral("world.json"));
    QProcess runner;
    // The seed is dereferenced, so the settings must hold one; a caller whose dialog left the seed
    // empty fills it in first. Mutation is written with the shortest digits that read back as the
    // same double, because the default six digits could round it and give another world. Zero
    // steps make the saved world the one right after set-up.
    runner.start(QStringLiteral(AFLITTERS_SIM_PATH),
        { "--seed", QString::number(*s.Seed), "--flitters", QString::number(s.Flitters), "--food",
            QString::number(s.Food), "--width", QString::number(s.Width), "--height",
            QString::number(s.Height), "--mutation",
            QString::number(s.Mutation, 'g', QLocale::FloatingPointShortest), "--health-loss",
            QString::number(s.HealthLoss), "--offspring-health", QString::number(s.OffspringHealth),
            "--food-amount", QString::number(s.FoodAmount), "--contest", contest, "--steps", "0",
            "--quiet", "--save", file });
    // The wait returns false both when the program can't be started and when it isn't done within
    // 60 seconds.
    if (!runner.waitForFinished(60000) || runner.exitCode() != 0)
        return "runner failed: " + runner.readAllStandardError();
    QFile saved(file);
    if (!saved.open(QIODevice::ReadOnly))
        return "runner saved no world";
    return saved.readAll().trimmed();
}

// The second argument is the step number stored with the world. Zero matches a runner told to take
// no steps. Both sides are trimmed, so a line break at the end doesn't count as a difference.
QByteArray WindowWorld(const Flitters::TWorld& w)
{
    return QByteArray::fromStdString(Store::WorldText(w, 0)).trimmed();
}

} // namespace

// Each data row gets its own window from init(), so seeds, limits and menu choices set in one row
// can't reach the next. The tests drive that window by keys, clicks and its public calls, and let
// time pass through the gate on its step timer.
class tst_NewWorld : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void crowdedGardenIsNoted_data();
    void crowdedGardenIsNoted();
    void okSetsUpTheRunnersWorld_data();
    void okSetsUpTheRunnersWorld();
    void cancelChangesNothing();
    void newMakesTheDefaultWorldAgain();
    void tooBigForMemory();

private:
    // Gives null when the shortcut brings up no visible dialog, so callers check the result before
    // using it. The window owns the dialog.
    TNewWorldDialog* OpenDialog();

    std::unique_ptr<TfrmMain> frm;
    // Refers to the window's step timer, so it has to go before the window does.
    std::unique_ptr<TTickGate> gate;
};

void tst_NewWorld::init()
{
    frm = std::make_unique<TfrmMain>();
    // The gate is built on the window's timer, so the window comes first.
    gate = std::make_unique<TTickGate>(frm->StepTimer());
    frm->show();
    // The tests check isVisible() on child widgets, which is true only while the window that holds
    // them is shown.
    QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
}

void tst_NewWorld::cleanup()
{
    // Reverse of the order in init(): the gate lets go of the timer while the window that has it
    // is still alive.
    gate.reset();
    frm.reset();
}

TNewWorldDialog* tst_NewWorld::OpenDialog()
{
    // Qt matches a shortcut against the active window. Without this the key press could be ignored
    // on a desktop that hasn't given the window focus.
    QApplication::setActiveWindow(frm.get());
    QTest::keyClick(frm.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // The key click returns with the dialog still open, so the dialog doesn't hold up the test in
    // a loop of its own. Visibility is checked as well because a hidden dialog could still be
    // found by name.
    auto* box = frm->findChild<TNewWorldDialog*>("NewWorldDialog");
    if (box && box->isVisible())
        return box;
    return nullptr;
}

void tst_NewWorld::refusals_data()
{
    // The order of the values is the order of TWorldField, since refusals() turns the index into
    // the field. Each row needs WorldFieldCount values in both lists.
    QTest::addColumn<QStringList>(
        "fields"); // width, height, flitters, food, mutation, health loss,
    // offspring health, food amount, seed
    QTest::addColumn<QStringList>("why"); // what each field says, empty where it is taken

    const QString side = "a whole number from 1 to 10000";
    const QString count = "a whole number from 1 to 1000000";
    const QString mutation = "a number from 0 to 1";
    const QString zeroTo = "a whole number from 0 to 1000000";
    const QString seed = "empty, or a whole number from 0 to 4294967295";
    const QStringList none(int(WorldFieldCount), QString {});
    // Expects one field to be refused and all the others to be taken, which also shows that a
    // fault isn't reported under a neighbour.
    const auto only = [&](int field, const QString& why) {
        QStringList w = none;
        w[field] = why;
        return w;
    };
    // A garden too small is the fault of width and height together, so the same words are expected
    // under both.
    const auto garden = [&](const QString& why) {
        QStringList w = none;
        w[0] = w[1] = why;
        return w;
    };

    // An empty seed is valid and leaves the settings without one.
    QTest::newRow("the default world")
        << QStringList { "305", "193", "20", "30", "0.3", "2", "100", "20", "" } << none;
    // Each value is at its upper limit, and 4294967295 is the largest 32-bit unsigned number. The
    // dialog takes this world; whether it fits in memory is judged later, by NewWorld().
    QTest::newRow("the largest world, a seed") << QStringList { "10000", "10000", "1000000",
        "1000000", "1", "1000000", "1000000", "1000000", "4294967295" }
                                               << none;
    // 20 flitters and 30 food items fill 50 cells and one more must stay free, so 51 x 1 is just
    // enough. The zeros and the food amount of 1 are the lower limits of their fields.
    QTest::newRow("the smallest garden for its counts: 51 cells")
        << QStringList { "51", "1", "20", "30", "0", "0", "0", "1", "0" } << none;
    // Spaces before or after a number are ignored, also in the seed.
    QTest::newRow("spaces around a number")
        << QStringList { " 305 ", "193", "20", "30", " 0.3 ", " 2", "100 ", "20", " 7 " } << none;
    QTest::newRow("width 0") << QStringList { "0", "193", "20", "30", "0.3", "2", "100", "20", "" }
                             << only(0, side);
    QTest::newRow("width 10001") << QStringList { "10001", "193", "20", "30", "0.3", "2", "100",
        "20", "" } << only(0, side);
    // Whole numbers are digits alone: 305 is in range, but the plus sign gets it refused.
    QTest::newRow("width with a sign")
        << QStringList { "+305", "193", "20", "30", "0.3", "2", "100", "20", "" } << only(0, side);
    QTest::newRow("height empty") << QStringList { "305", "", "20", "30", "0.3", "2", "100", "20",
        "" } << only(1, side);
    QTest::newRow("height negative")
        << QStringList { "305", "-193", "20", "30", "0.3", "2", "100", "20", "" } << only(1, side);
    // Would be 100 if exponents were read, so the refusal is about the form and not the range.
    QTest::newRow("height not a number")
        << QStringList { "305", "1e2", "20", "30", "0.3", "2", "100", "20", "" } << only(1, side);
    QTest::newRow("no flitter") << QStringList { "305", "193", "0", "30", "0.3", "2", "100", "20",
        "" } << only(2, count);
    QTest::newRow("a million and one food items") << QStringList { "305", "193", "20", "1000001",
        "0.3", "2", "100", "20", "" } << only(3, count);
    // One more than the largest seed, which a plain conversion to 32 bits would turn into 0.
    QTest::newRow("seed 2^32") << QStringList { "305", "193", "20", "30", "0.3", "2", "100", "20",
        "4294967296" } << only(8, seed);
    QTest::newRow("seed negative")
        << QStringList { "305", "193", "20", "30", "0.3", "2", "100", "20", "-1" } << only(8, seed);
    // 10 x 5 gives 50 cells, while 20 + 30 + 1 free cell makes 51.
    QTest::newRow("a garden one cell short")
        << QStringList { "10", "5", "20", "30", "0.3", "2", "100", "20", "" }
        << garden("a garden of 10 x 5 cells is too small: 20 flitters and 30 food items need at "
                  "least 51 cells");
    // 1000 x 1000 gives 1000000 cells, enough for the flitters but not for the food item and the
    // free cell: 1000000 + 1 + 1 = 1000002.
    QTest::newRow("a garden far too small for a million")
        << QStringList { "1000", "1000", "1000000", "1", "0.3", "2", "100", "20", "" }
        << garden("a garden of 1000 x 1000 cells is too small: 1000000 flitters and 1 food items "
                  "need at least 1000002 cells");
    // The garden is judged only once every count can be read.
    QTest::newRow("a bad count hides the garden's fault")
        << QStringList { "1", "1", "x", "30", "0.3", "2", "100", "20", "" } << only(2, count);
    QTest::newRow("mutation 1 and a bit") << QStringList { "305", "193", "20", "30", "1.0001", "2",
        "100", "20", "" } << only(4, mutation);
    QTest::newRow("mutation negative") << QStringList { "305", "193", "20", "30", "-0.1", "2",
        "100", "20", "" } << only(4, mutation);
    QTest::newRow("mutation with two points") << QStringList { "305", "193", "20", "30", "0.1.2",
        "2", "100", "20", "" } << only(4, mutation);
    // The value, 0.3, is in range. As with the whole numbers, exponent form is refused for its
    // spelling.
    QTest::newRow("mutation in exponent form") << QStringList { "305", "193", "20", "30", "3e-1",
        "2", "100", "20", "" } << only(4, mutation);
    QTest::newRow("mutation a lone point")
        << QStringList { "305", "193", "20", "30", ".", "2", "100", "20", "" } << only(4, mutation);
    QTest::newRow("mutation with a decimal comma") << QStringList { "305", "193", "20", "30", "0,3",
        "2", "100", "20", "" } << only(4, mutation);
    // Digits are needed on one side of the point at least: this is taken as 0.5, while the lone
    // point above is refused.
    QTest::newRow("mutation .5") << QStringList { "305", "193", "20", "30", ".5", "2", "100", "20",
        "" } << none;
    QTest::newRow("health loss a million and one") << QStringList { "305", "193", "20", "30", "0.3",
        "1000001", "100", "20", "" } << only(5, zeroTo);
    QTest::newRow("health loss negative") << QStringList { "305", "193", "20", "30", "0.3", "-2",
        "100", "20", "" } << only(5, zeroTo);
    QTest::newRow("offspring health not whole") << QStringList { "305", "193", "20", "30", "0.3",
        "2", "100.5", "20", "" } << only(6, zeroTo);
    QTest::newRow("food amount 0")
        << QStringList { "305", "193", "20", "30", "0.3", "2", "100", "0", "" } << only(7, count);
    QTest::newRow("food amount empty")
        << QStringList { "305", "193", "20", "30", "0.3", "2", "100", "", "" } << only(7, count);
    // All nine messages show at once, so the check doesn't stop at the first fault. Width and
    // height keep their own messages, since the garden isn't judged here.
    QTest::newRow("every field wrong") << QStringList { "", "0", "0", "0", "2", "x", "-1", "0",
        "x" } << QStringList { side, side, count, count, mutation, zeroTo, zeroTo, count, seed };
}

void tst_NewWorld::refusals()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, why);

    TNewWorldDialog* box = OpenDialog();
    QVERIFY(box);
    for (int i = 0; i < int(WorldFieldCount); ++i) {
        QLineEdit* field = box->Field(TWorldField(i));
        // Typed characters go in at the cursor, so the value the dialog opened with is selected
        // and deleted first. An empty test value then leaves the field empty.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, fields[i]);
    }
    // Stays true while no field has a message. OK must be enabled in just that case, so one
    // refused field is enough to block it.
    bool all = true;
    for (int i = 0; i < int(WorldFieldCount); ++i) {
        QLabel* label = box->Why(TWorldField(i));
        QCOMPARE(label->text(), why[i]);
        // A label without a message must be hidden, not just blank. This has to be checked while
        // the dialog is open, because a closed dialog's labels all count as invisible.
        QCOMPARE(label->isVisible(), !why[i].isEmpty());
        all = all && why[i].isEmpty();
    }
    QCOMPARE(box->OkButton()->isEnabled(), all);
    box->reject();
}

void tst_NewWorld::crowdedGardenIsNoted_data()
{
    QTest::addColumn<QStringList>(
        "fields"); // width, height, flitters, food, mutation, health loss,
    // offspring health, food amount, seed
    QTest::addColumn<QString>("note"); // empty for none
    QTest::addColumn<bool>("ok");

    // 305 x 193 is 58865 cells with 50 taken, far from crowded.
    QTest::newRow("the default world") << QStringList { "305", "193", "20", "30", "0.3", "2", "100",
        "20", "" } << QString() << true;
    // 101 cells less 100 taken leaves 1, or 0.99 %. Random draws need 101 / 1 = 101 tries on
    // average to hit it. The text also has to say "cell" in the singular.
    QTest::newRow("one cell of 101 free")
        << QStringList { "101", "1", "20", "80", "0.3", "2", "100", "20", "" }
        << QStringLiteral("a garden of 101 x 1 cells with 20 flitters and 80 food items leaves 1 "
                          "cell free, under 1 %: each birth and regrowth draws about 101 cells to "
                          "find a free one, so steps may be slow")
        << true;
    // 10000 - 9901 = 99 free cells, just under the limit of 100, and 10000 / 99 is about 101
    // draws.
    QTest::newRow("99 of 10000 free")
        << QStringList { "100", "100", "9000", "901", "0.3", "2", "100", "20", "" }
        << QStringLiteral("a garden of 100 x 100 cells with 9000 flitters and 901 food items "
                          "leaves 99 cells free, under 1 %: each birth and regrowth draws about "
                          "101 cells to find a free one, so steps may be slow")
        << true;
    // 1 / 51 is 1.96 %, so a single free cell isn't enough for a note; the share counts.
    QTest::newRow("one cell of 51 free: 2 %")
        << QStringList { "51", "1", "20", "30", "0.3", "2", "100", "20", "" } << QString() << true;
    // The note starts below 1 %, and exactly 1 % stays without one.
    QTest::newRow("100 of 10000 free: exactly 1 %") << QStringList { "100", "100", "9000", "900",
        "0.3", "2", "100", "20", "" } << QString() << true;
    // A garden too small is refused, not noted.
    QTest::newRow("too small") << QStringList { "10", "5", "20", "30", "0.3", "2", "100", "20", "" }
                               << QString() << false;
}

void tst_NewWorld::crowdedGardenIsNoted()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, note);
    QFETCH(bool, ok);

    TNewWorldDialog* box = OpenDialog();
    QVERIFY(box);
    // setText() sends textChanged but not textEdited, so the note has to follow values set by the
    // program as well as typed ones.
    for (int i = 0; i < int(WorldFieldCount); ++i)
        box->Field(TWorldField(i))->setText(fields[i]);
    QCOMPARE(box->Note()->text(), note);
    QCOMPARE(box->Note()->isVisible(), !note.isEmpty());
    // A note doesn't block OK: the crowded gardens can still be made, unlike the one that is too
    // small.
    QCOMPARE(box->OkButton()->isEnabled(), ok);
    box->reject();
}

void tst_NewWorld::okSetsUpTheRunnersWorld_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("windowSeed"); // the window's random source before the dialog
    QTest::addColumn<bool>("before"); // a world running in the window already
    // The seed handed to the runner, or -1 to use the one in the dialog's settings. The column is
    // an int, which can't hold 4294967295.
    QTest::addColumn<int>("runnerSeed");
    QTest::addColumn<bool>("lostPrize"); // Game > Contest Uses Lost Prize checked

    QTest::newRow("a seed given, idle")
        << QStringList { "120", "80", "500", "200", "0.3", "2", "100", "20", "77" } << 5 << false
        << 77 << false;
    // The window has already drawn from its random source for another world, so the match shows
    // that the given seed starts the source afresh.
    QTest::newRow("a seed given over a running world")
        << QStringList { "2000", "30", "50", "3", "0.3", "2", "100", "20", "4294967295" } << 5
        << true << -1 << false;
    QTest::newRow("a seed, other knobs and the lost prize contest")
        << QStringList { "60", "40", "80", "25", "0.05", "7", "40", "3", "2024" } << 5 << false
        << 2024 << true;
    // Nothing may be drawn from the window's source between SetSeed() and the set-up. Its first
    // world then equals the runner's for seed 1234.
    QTest::newRow("no seed: the window's source goes on")
        << QStringList { "305", "193", "20", "30", "0.3", "2", "100", "20", "" } << 1234 << false
        << 1234 << false;
}

// OK sets the world up as the runner would and runs it as New does.
void tst_NewWorld::okSetsUpTheRunnersWorld()
{
    QFETCH(QStringList, fields);
    QFETCH(int, windowSeed);
    QFETCH(bool, before);
    QFETCH(int, runnerSeed);
    QFETCH(bool, lostPrize);

    // Chosen before the dialog opens; the dialog has no field for the contest, so the new world
    // takes it from the menu.
    if (lostPrize)
        frm->findChild<QAction*>("mniContestLostPrize")->trigger();
    frm->SetSeed(std::uint32_t(windowSeed));
    // One step of another world uses up random numbers and moves the step count, both of which the
    // new world must not carry over.
    if (before) {
        QTest::mouseClick(frm->findChild<QPushButton*>("btnReset"), Qt::LeftButton);
        QVERIFY(gate->Tick());
    }
    TNewWorldDialog* box = OpenDialog();
    QVERIFY(box);
    for (int i = 0; i < int(WorldFieldCount); ++i)
        box->Field(TWorldField(i))->setText(fields[i]);
    QVERIFY(box->OkButton()->isEnabled());
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    QVERIFY(!box->isVisible());

    // The dialog is hidden but still exists, so its settings can be read after OK.
    TWorldSettings s = box->Settings();
    // For an empty seed field the settings hold no seed, so such a row must give a runnerSeed of 0
    // or more; -1 would dereference nothing.
    s.Seed = runnerSeed < 0 ? *s.Seed : std::uint32_t(runnerSeed);
    // Compared before the first tick, while the window's world is still as it was set up.
    QCOMPARE(WindowWorld(frm->World()),
        RunnerWorld(s, lostPrize ? QStringLiteral("lost-prize") : QStringLiteral("symmetric")));
    QCOMPARE(frm->Steps(), 0u);
    QVERIFY(frm->StepTimer().isActive());
    QVERIFY(frm->findChild<QPushButton*>("btnStartStop")->isEnabled());
    QVERIFY(!frm->findChild<QWidget*>("imgWelcome")->isVisible());
    QCOMPARE(frm->StatusText(), QStringLiteral("New Game"));
    QVERIFY(gate->Tick());
    QCOMPARE(frm->World().StepCount, 1);
}

void tst_NewWorld::cancelChangesNothing()
{
    QTest::mouseClick(frm->findChild<QPushButton*>("btnReset"), Qt::LeftButton);
    QVERIFY(gate->Tick());
    // The text covers the step number too, so a step taken while the dialog was open would show up
    // as a difference.
    const std::string world = Store::WorldText(frm->World(), frm->Steps());
    TNewWorldDialog* box = OpenDialog();
    QVERIFY(box);
    // A changed value gives the cancel something to throw away.
    box->Field(TWorldField::Flitters)->setText("99");
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    QCOMPARE(Store::WorldText(frm->World(), frm->Steps()), world);
    QVERIFY(frm->StepTimer().isActive());
}

// After a world of other settings, New makes the window's default world once more.
void tst_NewWorld::newMakesTheDefaultWorldAgain()
{
    // Called without the dialog, so the fields not set here keep the defaults of TWorldSettings.
    TWorldSettings s;
    s.Width = 40;
    s.Height = 40;
    s.Flitters = 300;
    s.Food = 2;
    QVERIFY(frm->NewWorld(s));
    QVERIFY(gate->Tick());
    QTest::mouseClick(frm->findChild<QPushButton*>("btnReset"), Qt::LeftButton);
    const Flitters::TWorld& w = frm->World();
    // Counts and garden size all differ from the 300, 2 and 40 x 40 above, so leftovers of the
    // earlier settings can't pass.
    QCOMPARE(w.Population.size(), Flitters::DefaultFlitterCount);
    QCOMPARE(w.Food.size(), Flitters::DefaultFoodCount);
    QCOMPARE(w.FieldWidth, 305);
    QCOMPARE(w.FieldHeight, 193);
    QCOMPARE(w.StepCount, 0);
}

void tst_NewWorld::tooBigForMemory()
{
    QTest::mouseClick(frm->findChild<QPushButton*>("btnReset"), Qt::LeftButton);
    QVERIFY(gate->Tick());
    const std::string world = Store::WorldText(frm->World(), frm->Steps());
    const QString status = frm->StatusText();
    // 16 MiB, or 16777216 bytes. The world already running isn't affected by the new limit.
    frm->SetMemoryLimit(std::size_t { 16 } << 20);

    TWorldSettings s;
    s.Width = 10000;
    s.Height = 10000;
    s.Flitters = 1000000;
    s.Food = 1000000;
    // 10000 x 10000 is 100000000 cells, so the limit allows less than a byte for each. The refusal
    // comes before the old world is touched.
    QVERIFY(!frm->NewWorld(s));
    auto* message = frm->findChild<QMessageBox*>("WorldMessage");
    QVERIFY(message);
    QVERIFY(message->isVisible());
    // Start and end of the message are compared and the amount between them is left open, since it
    // depends on how the world is stored.
    QVERIFY2(message->text().startsWith(QStringLiteral(
                 "cannot set up a world of 1000000 flitters and 1000000 food items in 10000 x "
                 "10000 cells: it needs about ")),
        qPrintable(message->text()));
    QVERIFY2(
        message->text().endsWith(QStringLiteral(" MiB, more than the 16 MiB the window may take")),
        qPrintable(message->text()));
    // World, step number, status line and timer are all as before the attempt, so the old world
    // simply runs on.
    QCOMPARE(Store::WorldText(frm->World(), frm->Steps()), world);
    QCOMPARE(frm->StatusText(), status);
    QVERIFY(frm->StepTimer().isActive());
    QVERIFY(!frm->Stepper());
    message->close();

    // The same world within the limit's reach is set up.
    s.Width = 100;
    s.Height = 100;
    s.Flitters = 1000;
    s.Food = 1000;
    // The limit is still 16 MiB, so the earlier refusal depended on the size of the world and left
    // the window able to set up another.
    QVERIFY(frm->NewWorld(s));
    QCOMPARE(frm->World().Population.size(), std::size_t { 1000 });
}

// Makes the QApplication that widgets need and runs the private slots, with init() and cleanup()
// around each data row. The moc output is included below because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(tst_NewWorld)
#include "tst_NewWorld.moc"
