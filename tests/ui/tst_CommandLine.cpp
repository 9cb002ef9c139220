// The desktop program's command line: parsing, help and version without a display, the seed
// and the timer's period brought to the window.
#include "AFlitters.h"
#include "CommandLine.h"
#include "Main.h"
#include "TimerTicks.h"
#include "Version.h"
#include "WorldFile.h"
#include "WorldJson.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using AFlitters::TCommandLine;

// Checks the path from program arguments to a running window in three stages. ParseCommandLine is
// called directly and its result compared field by field; the built program is then run as a child
// process for the answers that need no window; and Apply carries a parsed line into a TfrmMain,
// writing the seed to a text stream when it has to be reported. Two worlds are compared through
// the text Store::AppendWorldMembers makes of them, which is also how a window is held against the
// separate simulation runner. The metatype lets the action be a column of a data table.
Q_DECLARE_METATYPE(TCommandLine::TAction)

class tst_CommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void withoutDisplay_data();
    void withoutDisplay();
    void seedPrintedWhenTakenFromTheClock();
    void seedPrintedOnlyWhenUsed_data();
    void seedPrintedOnlyWhenUsed();
    void seededWindowMatchesTheRunner_data();
    void seededWindowMatchesTheRunner();
    void intervalSetsTheTimer();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<TCommandLine::TAction>("action");
    QTest::addColumn<qlonglong>("seed"); // -1: none
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("world");
    // For a refusal, a piece of the message that must occur in it; the other rows leave it empty,
    // and parse() does not look at it for them.
    QTest::addColumn<QString>("message");

    const auto run = TCommandLine::StartWindow;
    const auto refuse = TCommandLine::Refuse;
    QTest::newRow("nothing") << QStringList {} << run << -1LL << 150 << ""
                             << "";
    QTest::newRow("everything") << QStringList { "--seed", "42", "--interval", "10", "w.json" }
                                << run << 42LL << 10 << "w.json"
                                << "";
    // Both values sit on their upper limits, 4294967295 being 2^32 - 1, and the "=" spelling must
    // read the same as two separate arguments.
    QTest::newRow("= forms") << QStringList { "--seed=4294967295", "--interval=10000" } << run
                             << 4294967295LL << 10000 << ""
                             << "";
    QTest::newRow("seed 0") << QStringList { "--seed", "0" } << run << 0LL << 150 << ""
                            << "";
    // After "--" nothing is an option any more, so "--seed" here is the name of the world file and
    // no seed is set.
    QTest::newRow("a world after --")
        << QStringList { "--", "--seed" } << run << -1LL << 150 << "--seed"
        << "";
    QTest::newRow("help") << QStringList { "--help" } << TCommandLine::ShowHelp << -1LL << 150 << ""
                          << "";
    // A request for help wins over a fault elsewhere on the line, even one that comes before it.
    QTest::newRow("-h beside a fault")
        << QStringList { "--seed", "x", "-h" } << TCommandLine::ShowHelp << -1LL << 150 << ""
        << "";
    QTest::newRow("version") << QStringList { "--version" } << TCommandLine::ShowVersion << -1LL
                             << 150 << ""
                             << "";
    // One more than the largest seed: it must be refused and not wrap round to 0.
    QTest::newRow("seed 2^32")
        << QStringList { "--seed", "4294967296" } << refuse << -1LL << 150 << ""
        << "--seed takes a whole number from 0 to 4294967295, not \"4294967296\"";
    QTest::newRow("negative seed")
        << QStringList { "--seed=-1" } << refuse << -1LL << 150 << ""
        << "--seed takes a whole number from 0 to 4294967295, not \"-1\"";
    // The value 5 would be in range; it is the sign that is refused, so a seed is digits only.
    QTest::newRow("seed with a sign")
        << QStringList { "--seed", "+5" } << refuse << -1LL << 150 << ""
        << "not \"+5\"";
    QTest::newRow("seed twice") << QStringList { "--seed", "1", "--seed", "2" } << refuse << -1LL
                                << 150 << ""
                                << "--seed is given more than once";
    QTest::newRow("seed without value") << QStringList { "--seed" } << refuse << -1LL << 150 << ""
                                        << "Missing value after '--seed'. (see --help)";
    QTest::newRow("interval 9") << QStringList { "--interval", "9" } << refuse << -1LL << 150 << ""
                                << "--interval takes a whole number of milliseconds from 10 to "
                                   "10000, not \"9\"";
    QTest::newRow("interval 10001")
        << QStringList { "--interval", "10001" } << refuse << -1LL << 150 << ""
        << "from 10 to 10000, not \"10001\"";
    QTest::newRow("interval 1.5") << QStringList { "--interval", "1.5" } << refuse << -1LL << 150
                                  << ""
                                  << "not \"1.5\"";
    QTest::newRow("two worlds") << QStringList { "a.json", "b.json" } << refuse << -1LL << 150 << ""
                                << "one saved world at most, not 2 (\"a.json\", \"b.json\", ...)";
    QTest::newRow("an unknown option")
        << QStringList { "--colour", "3" } << refuse << -1LL << 150 << ""
        << "unknown option --colour (see --help)";
    QTest::newRow("a misspelt --seed")
        << QStringList { "--sed", "5" } << refuse << -1LL << 150 << ""
        << "unknown option --sed (did you mean --seed?)";
    // A long name after a single dash is read as one option, not as a cluster of letters, and the
    // message gives it back with two dashes.
    QTest::newRow("a misspelt --interval, one dash")
        << QStringList { "-intervall", "50" } << refuse << -1LL << 150 << ""
        << "unknown option --intervall (did you mean --interval?)";
    QTest::newRow("a misspelt --version")
        << QStringList { "--verison" } << refuse << -1LL << 150 << ""
        << "unknown option --verison (did you mean --version?)";
    // The line feed becomes \x0a and the escape character \x1b, so text from the command line can
    // neither break the message over two lines nor control the terminal it is printed on.
    QTest::newRow("control characters are escaped")
        << QStringList { "--seed", "1\n\x1b[2J" } << refuse << -1LL << 150 << ""
        << "not \"1\\x0a\\x1b[2J\"";
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(TCommandLine::TAction, action);
    QFETCH(qlonglong, seed);
    QFETCH(int, interval);
    QFETCH(QString, world);
    QFETCH(QString, message);

    // The parser expects the program's name first, as in QCoreApplication::arguments(), so the
    // rows list just what follows it.
    args.prepend(QStringLiteral("aflitters"));
    const TCommandLine line = AFlitters::ParseCommandLine(args);
    QCOMPARE(line.Action, action);
    if (action == TCommandLine::Refuse) {
        // A refused line is judged by its message alone and the test ends here; the seed, interval
        // and world in such rows are not compared.
        QVERIFY2(line.Message.contains(message), qPrintable(line.Message));
        QVERIFY(!line.Message.contains(u'\n'));
        // Expected false in every refused row, those with an unknown option included.
        QVERIFY(!line.OnlyUnknownOptions);
        return;
    }
    // -1 in the table means no seed, while 0 is a seed like any other: the "seed 0" row needs
    // has_value() to be true. The optional is read only after this check.
    QCOMPARE(line.Seed.has_value(), seed >= 0);
    if (seed >= 0)
        QCOMPARE(qlonglong(*line.Seed), seed);
    QCOMPARE(line.Interval, interval);
    QCOMPARE(line.World, world);
}

// Help, version and refusals come without a window, so they work where there is no display.
void tst_CommandLine::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // the start of stdout
    QTest::addColumn<QString>("err"); // all of stderr

    QTest::newRow("--help") << QStringList { "--help" } << 0
                            << "Usage: aflitters [--seed N] [--interval MS] [WORLD]\n"
                            << "";
    QTest::newRow("--version") << QStringList { "--version" } << 0
                               << QStringLiteral("aflitters %1\n").arg(AFlitters::Version) << "";
    // Status 2 marks a refusal. Standard output must stay empty, and the message ends in a line
    // feed because standard error is compared whole.
    QTest::newRow("a bad seed") << QStringList { "--seed", "x" } << 2 << ""
                                << "aflitters: --seed takes a whole number from 0 to "
                                   "4294967295, not \"x\"\n";
    QTest::newRow("an unknown option") << QStringList { "--speed" } << 2 << ""
                                       << "aflitters: unknown option --speed (did you mean "
                                          "--seed?)\n";
}

void tst_CommandLine::withoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the test's environment, so a display or a platform plugin chosen for the
    // test run would reach it too; all three are removed to make sure the program answers without
    // them.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(AFLITTERS_PROGRAM), args);
    QVERIFY(program.waitForFinished(30000));
    const QString stdoutText = QString::fromUtf8(program.readAllStandardOutput());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    // Each string starts with the empty string, so startsWith() would accept any output here; a
    // row that expects none needs an exact comparison.
    if (out.isEmpty())
        QCOMPARE(stdoutText, QString());
    else
        QVERIFY2(stdoutText.startsWith(out), qPrintable(stdoutText));
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
}

void tst_CommandLine::seedPrintedWhenTakenFromTheClock()
{
    TfrmMain frm;
    QString text;
    QTextStream err(&text);
    // Read before Apply, so the comparison below also shows that Apply reports the seed the window
    // already had and does not draw a new one.
    const std::uint32_t clockSeed = frm.Seed();
    AFlitters::Apply(AFlitters::ParseCommandLine({ "aflitters" }), frm, err);
    QCOMPARE(text, QStringLiteral("seed: %1\n").arg(clockSeed));
    // The printed seed reproduces the run: a window seeded with it sets up the same world.
    TfrmMain again;
    QString none;
    QTextStream quiet(&none);
    AFlitters::Apply(
        AFlitters::ParseCommandLine({ "aflitters", "--seed", QString::number(clockSeed) }), again,
        quiet);
    QCOMPARE(none, QString());
    // New is pressed in both windows because the seed takes effect when a world is set up.
    frm.findChild<QPushButton*>("btnReset")->click();
    again.findChild<QPushButton*>("btnReset")->click();
    std::string a, b;
    Store::AppendWorldMembers(a, frm.World());
    Store::AppendWorldMembers(b, again.World());
    QCOMPARE(a, b);
}

void tst_CommandLine::seedPrintedOnlyWhenUsed_data()
{
    // "WORLD" stands for a saved world the window opens, "BAD" for a file it refuses.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("printed");
    QTest::newRow("nothing") << QStringList {} << true;
    QTest::newRow("--seed") << QStringList { "--seed", "5" } << false;
    QTest::newRow("a world opened") << QStringList { "WORLD" } << false;
    QTest::newRow("a world opened, --seed") << QStringList { "--seed", "5", "WORLD" } << false;
    // When the file is refused the window still sets up its own world from the clock's seed, so
    // the seed is reported as if no file had been named.
    QTest::newRow("a world refused") << QStringList { "BAD" } << true;
}

// The clock's seed is printed only where it sets up the window's world, not where an opened
// world goes on with its saved random source.
void tst_CommandLine::seedPrintedOnlyWhenUsed()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, printed);
    QTemporaryDir dir;
    const QString world = dir.filePath(QStringLiteral("w.json"));
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    {
        TfrmMain source;
        // Gives the source window a world to save, which "WORLD" then stands for.
        source.btnResetClick();
        Store::SaveWorld(world.toStdString(), source.World(), 0);
        // The file is closed and its text flushed when this block ends, before Apply opens it by
        // name.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"format\": \"not a world\"}\n");
    }
    // replaceInStrings() replaces inside each string, so the anchors limit it to an argument that
    // is exactly the placeholder; "--seed" and "5" pass through unchanged.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^WORLD$")), world);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^BAD$")), bad);
    arguments.prepend(QStringLiteral("aflitters"));
    TfrmMain frm;
    QString text;
    QTextStream err(&text);
    AFlitters::Apply(AFlitters::ParseCommandLine(arguments), frm, err);
    QCOMPARE(text, printed ? QStringLiteral("seed: %1\n").arg(frm.Seed()) : QString());
}

void tst_CommandLine::seededWindowMatchesTheRunner_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<int>("steps");
    // With 0 steps only the set-up of the world is compared, so a failure here points at the
    // seeding and not at the stepping.
    QTest::newRow("seed 7, 0 steps") << "7" << 0;
    QTest::newRow("seed 7, 25 steps") << "7" << 25;
    QTest::newRow("seed 4294967295, 300 steps") << "4294967295" << 300;
}

// The first New and k ticks of a window started with --seed S give the world of
// aflitters-sim --seed S --steps k.
void tst_CommandLine::seededWindowMatchesTheRunner()
{
    QFETCH(QString, seed);
    QFETCH(int, steps);

    TfrmMain frm;
    QString none;
    QTextStream err(&none);
    AFlitters::Apply(AFlitters::ParseCommandLine({ "aflitters", "--seed", seed }), frm, err);
    // Installed before New is pressed, so that no real tick can add a step to the counted ones.
    TTickGate gate(frm.StepTimer());
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QTest::mouseClick(frm.findChild<QPushButton*>("btnReset"), Qt::LeftButton);
    for (int k = 0; k < steps; ++k)
        QVERIFY(gate.Tick());
    // The step shown in the window must be that of the world itself after the last tick.
    QCOMPARE(frm.findChild<QLineEdit*>("edtStep")->text().toInt(), frm.World().StepCount);

    QProcess runner;
    // Asking for a row every `steps` steps makes the final step a reported one; max() keeps that
    // interval at 1 when there are no steps.
    runner.start(QStringLiteral(AFLITTERS_SIM_PATH),
        { "--seed", seed, "--steps", QString::number(steps), "--every",
            QString::number(std::max(steps, 1)), "--trace" });
    QVERIFY(runner.waitForFinished(30000));
    QCOMPARE(runner.exitCode(), 0);
    const QList<QByteArray> rows = runner.readAllStandardOutput().split('\n');
    QVERIFY(rows.size() >= 2);
    // The output ends in a line feed, so split() leaves an empty last element and the final row is
    // the one before it: "a\nb\n" gives "a", "b" and "", and index 3 - 2 = 1 is "b".
    const QByteArray& last = rows[rows.size() - 2];

    // Builds the runner's row by hand, the step first and then the window's world through the
    // shared writer, so that one text comparison covers every member written. For 25 steps it
    // begins {"step": 25, .
    std::string row = "{\"step\": " + std::to_string(steps) + ", ";
    Store::AppendWorldMembers(row, frm.World());
    row += "}";
    QCOMPARE(last.toStdString(), row);
}

void tst_CommandLine::intervalSetsTheTimer()
{
    TfrmMain frm;
    QString none;
    QTextStream err(&none);
    AFlitters::Apply(AFlitters::ParseCommandLine({ "aflitters", "--interval", "25" }), frm, err);
    QCOMPARE(frm.StepTimer().interval(), 25);
    // The faster speeds are checked as well, since their periods must fit the 25 ms given: 3 for
    // Fast and 1 for Faster.
    QCOMPARE(frm.Interval(TfrmMain::TSpeed::Fast), 3);
    QCOMPARE(frm.Interval(TfrmMain::TSpeed::Faster), 1);
    // Without --interval the timer keeps 150, the same default that the parse rows expect.
    TfrmMain plain;
    AFlitters::Apply(AFlitters::ParseCommandLine({ "aflitters", "--seed", "1" }), plain, err);
    QCOMPARE(plain.StepTimer().interval(), 150);
}

QTEST_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
