// The Evolution Charts window and the run's history the main window feeds it: every step
// reaches the history at every speed and from the stepping thread, the plots show it with the
// chosen range and moving sum, the read-out under the pointer, the histograms, and Export
// Data... and Export Image... with their failures.
#include "DefaultWorld.h"
#include "EvolutionCharts.h"
#include "Histogram.h"
#include "HistoryCsv.h"
#include "Main.h"
#include "Plot.h"
#include "ScratchDir.h"
#include "TimerTicks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <limits>
#include <memory>

using TSpeed = TfrmMain::TSpeed;
using Engine::THistoryColumn;
Q_DECLARE_METATYPE(TSpeed)

namespace {

// Mean and population standard deviation, worked out plainly.
std::pair<double, double> MeanSd(const Flitters::TWorld& w, double Flitters::TFlitter::*trait)
{
    double sum = 0;
    for (const auto& f : w.Population)
        sum += f.*trait;
    // The population must not be empty, or this is 0 / 0. The deviation below divides by the full
    // count and not by one less, so for 1 and 3 the mean is 2 and the deviation 1.
    const double mean = sum / double(w.Population.size());
    double squares = 0;
    for (const auto& f : w.Population)
        squares += (f.*trait - mean) * (f.*trait - mean);
    return { mean, std::sqrt(squares / double(w.Population.size())) };
}

// The gates refer to timers that belong to frm, so frm has to be declared first: members are built
// in this order and destroyed in the reverse one, which ends the gates while the timers still
// exist.
struct TWindow {
    TfrmMain frm;
    TTickGate steps { frm.StepTimer() };
    // No test sends a frame tick; the gate is there to keep the real ones out.
    TTickGate frames { frm.FrameTimer() };
    explicit TWindow(std::uint32_t seed)
    {
        frm.show();
        frm.SetSeed(seed);
    }
    // New, then ticks of the step timer.
    void Run(int ticks)
    {
        // New must leave the step timer running, for Tick() returns false on a stopped timer and
        // the check below would fail.
        frm.findChild<QPushButton*>("btnReset")->click();
        for (int i = 0; i < ticks; ++i)
            QVERIFY(steps.Tick());
    }
    // The charts window is made by the first use of the menu entry; until then EvolutionCharts()
    // gives null.
    TfrmEvolutionCharts* OpenCharts()
    {
        frm.findChild<QAction*>("mniEvolutionCharts")->trigger();
        return frm.EvolutionCharts();
    }
};

} // namespace

class tst_EvolutionCharts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row. It drops the chooser that
    // exportWritesTheFile() sets, whose lambda refers to that function's local variables.
    void cleanup() { TfrmEvolutionCharts::SetChooser({}); }
    void menuOpensTheWindow();
    void everyStepReachesTheHistory_data();
    void everyStepReachesTheHistory();
    void plotsShowTheChosenRange_data();
    void plotsShowTheChosenRange();
    void hoverReadsTheValuesUnderThePointer();
    void histogramsCountEveryFlitter();
    void refreshTickShowsNewSteps();
    void exportWritesTheFile_data();
    void exportWritesTheFile();
    void exportFailureLeavesNothing_data();
    void exportFailureLeavesNothing();
};

void tst_EvolutionCharts::menuOpensTheWindow()
{
    TWindow w(3);
    QVERIFY(!w.frm.EvolutionCharts());
    TfrmEvolutionCharts* charts = w.OpenCharts();
    QVERIFY(charts);
    QVERIFY(charts->isVisible());
    QCOMPARE(charts->windowTitle(), QStringLiteral("Evolution Charts \u2014 ALife Flitters"));
    const QList<QAction*> file = charts->menuBar()->actions().value(0)->menu()->actions();
    QCOMPARE(file.value(0)->text(), QStringLiteral("Export &Data..."));
    QCOMPARE(file.value(1)->text(), QStringLiteral("Export &Image..."));
    // Shown again, not made again.
    charts->close();
    QCOMPARE(w.OpenCharts(), charts);
    QVERIFY(charts->isVisible());
    // Before any world the plots are empty and the window still draws.
    for (std::size_t i = 0; i < TfrmEvolutionCharts::PlotCount; ++i)
        for (const OsLine::TPlotSeries& s : charts->Plot(i)->Series())
            QVERIFY(s.Points.empty());
    // grab() paints the window into a pixmap, so the drawing code is run with no data at all.
    QVERIFY(!charts->grab().isNull());
}

void tst_EvolutionCharts::everyStepReachesTheHistory_data()
{
    QTest::addColumn<TSpeed>("speed");
    QTest::addColumn<bool>("threaded");
    QTest::addColumn<int>("ticks");
    QTest::newRow("normal") << TSpeed::Normal << false << 30;
    // Two ticks are enough here because at this speed a single tick can take many steps.
    QTest::newRow("fastest, steps between frames") << TSpeed::Fastest << false << 2;
    QTest::newRow("on the stepping thread") << TSpeed::Normal << true << 25;
}

// Takes the steps through the window, then replays the same seed with StepPopulation and compares
// row by row, so a step that was lost, doubled or recorded out of order shows up as a difference.
void tst_EvolutionCharts::everyStepReachesTheHistory()
{
    QFETCH(TSpeed, speed);
    QFETCH(bool, threaded);
    QFETCH(int, ticks);

    TWindow w(17);
    if (threaded)
        w.frm.SetThreadedSlots(10);
    w.frm.SetSpeed(speed);
    w.frm.findChild<QPushButton*>("btnReset")->click();
    for (int i = 0; i < ticks; ++i) {
        QVERIFY(w.steps.Tick());
        w.frm.Settle();
    }
    const std::uint64_t steps = w.frm.Steps();
    // Only a lower bound, as the number of steps in a tick depends on the speed. The replay below
    // therefore runs for as many steps as the window reports.
    QVERIFY(steps >= std::uint64_t(ticks));
    const Engine::THistory& h = w.frm.History();
    // Count, first and last step together say that the history runs from 1 to the present step.
    QCOMPARE(h.StepCount(), steps);
    QCOMPARE(h.FirstStep(), 1u);
    QCOMPARE(h.LastStep(), steps);

    // Each step's row against the model stepped here, its numbers worked out plainly.
    Flitters::TWorld ref = DefaultWorld(17);
    std::int64_t bestAge = 0;
    for (std::uint64_t s = 1; s <= steps; ++s) {
        Flitters::StepPopulation(ref);
        const std::size_t i = h.Find(s);
        // Makes sure that the entry found begins at step s before its means are read as the values
        // of that step.
        QCOMPARE(h.Span(i, THistoryColumn::AvgAge).First, s);
        const auto value = [&](THistoryColumn c) { return h.Span(i, c).Mean; };
        // The best age is the highest average age reached so far in the run, not the age of the
        // oldest flitter, so it is carried from step to step and never falls.
        bestAge = std::max<std::int64_t>(bestAge, Flitters::AverageAge(ref));
        QCOMPARE(value(THistoryColumn::AvgAge), double(Flitters::AverageAge(ref)));
        QCOMPARE(value(THistoryColumn::BestAge), double(bestAge));
        QCOMPARE(value(THistoryColumn::Births), double(ref.Tally.Births));
        QCOMPARE(value(THistoryColumn::Meals), double(ref.Tally.Meals));
        QCOMPARE(value(THistoryColumn::Contests), double(ref.Tally.Contests));
        const auto [mean, sd] = MeanSd(ref, &Flitters::TFlitter::CentrePull);
        // QCOMPARE on doubles allows a tiny relative difference, so the history may add up in
        // another order than MeanSd does.
        QCOMPARE(value(THistoryColumn::MeanCentrePull), mean);
        QCOMPARE(value(THistoryColumn::SdCentrePull), sd);
        double generations = 0;
        for (const auto& who : ref.Individuals)
            generations += double(who.Generation);
        QCOMPARE(value(THistoryColumn::MeanGeneration),
            generations / double(ref.Individuals.size()));
    }

    // A new world starts its history afresh.
    w.frm.findChild<QPushButton*>("btnReset")->click();
    QVERIFY(w.frm.History().Empty());
}

void tst_EvolutionCharts::plotsShowTheChosenRange_data()
{
    QTest::addColumn<int>("last"); // 0: the whole run
    QTest::addColumn<int>("movingSum");
    QTest::addColumn<double>("xLow");
    QTest::newRow("whole run") << 0 << 100 << 1.0;
    // The first step shown is 50 - 20 + 1 = 31, since both ends of the range count; for the last
    // 10 steps it is 41.
    QTest::newRow("last 20 steps") << 20 << 100 << 31.0;
    QTest::newRow("last 10 steps, sums over 7") << 10 << 7 << 41.0;
}

void tst_EvolutionCharts::plotsShowTheChosenRange()
{
    QFETCH(int, last);
    QFETCH(int, movingSum);
    QFETCH(double, xLow);

    TWindow w(5);
    // The xLow column and the sums below are worked out for exactly this many steps.
    w.Run(50);
    TfrmEvolutionCharts* charts = w.OpenCharts();
    if (last)
        charts->ShowLast(std::uint64_t(last));
    else
        charts->ShowWholeRun();
    charts->SetMovingSum(std::uint64_t(movingSum));
    // Redraws at once, so the test need not wait for the window's own refresh timer.
    charts->Refresh();

    for (std::size_t i = 0; i < TfrmEvolutionCharts::PlotCount; ++i) {
        const OsLine::TPlot* plot = charts->Plot(i);
        QCOMPARE(plot->XLow(), xLow);
        QCOMPARE(plot->XHigh(), 50.0);
        QCOMPARE(plot->XLabel(), QStringLiteral("step"));
        QVERIFY(!plot->YLabel().isEmpty());
        // One point a step here: the plot has more columns than the range has steps.
        for (const OsLine::TPlotSeries& s : plot->Series()) {
            // For the last 20 steps this is 50 - 31 + 1 = 20 points.
            QCOMPARE(s.Points.size(), std::size_t(50 - xLow + 1));
            QCOMPARE(s.Points.front().X, xLow);
        }
    }
    // The traits with a band named in the legend.
    const OsLine::TPlotSeries& strength = charts->Plot(0)->Series().at(0);
    QVERIFY(strength.Band);
    QCOMPARE(strength.BandName, QStringLiteral("mean \u00b1 1 sd"));
    // The last point belongs to the newest step, so it can be checked against the world as it
    // stands now.
    const auto [mean, sd] = MeanSd(w.frm.World(), &Flitters::TFlitter::Strength);
    QCOMPARE(strength.Points.back().Y, mean);
    // The band reaches one deviation to each side of the mean, hence a height of two.
    QCOMPARE(strength.Points.back().High - strength.Points.back().Low, 2 * sd);
    // The events as moving sums, labelled with their width.
    const OsLine::TPlot* events = charts->Plot(3);
    QCOMPARE(events->YLabel(), QStringLiteral("events per %1 steps").arg(movingSum));
    QCOMPARE(events->Series().at(0).Name, QStringLiteral("births per %1 steps").arg(movingSum));
    const Engine::THistory& h = w.frm.History();
    // The sum is cut off by the start of the run, not by the range shown. With a width of 7 it
    // takes steps 44 to 50; with 100 the start 50 - 100 + 1 = -49 is raised to 1 and all 50 steps
    // count, even where the plot begins at 31.
    double births = 0;
    // The steps of the sum that the run has: those after 50 - movingSum.
    for (int s = std::max(1, 50 - movingSum + 1); s <= 50; ++s)
        births += h.Span(h.Find(std::uint64_t(s)), THistoryColumn::Births).Mean;
    QCOMPARE(events->Series().at(0).Points.back().Y, births);
    QCOMPARE(charts->Plot(4)->Series().size(), std::size_t(6));
}

void tst_EvolutionCharts::hoverReadsTheValuesUnderThePointer()
{
    TWindow w(9);
    w.Run(40);
    TfrmEvolutionCharts* charts = w.OpenCharts();
    charts->Refresh();
    OsLine::TPlot* plot = charts->Plot(4);
    // Hover positions are x coordinates in the plot widget, so they are taken from the edges of
    // this area.
    const QRectF area = plot->PlotArea();
    // The right edge is the last step; outside the plot area nothing is read.
    const QString text = plot->HoverText(area.right());
    QVERIFY2(text.startsWith(QStringLiteral("step 40\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("average age: %1").arg(w.frm.History().Span(
                 w.frm.History().Find(40), THistoryColumn::AvgAge).Mean)),
        qPrintable(text));
    QVERIFY(plot->HoverText(area.left() - 5).isEmpty());
    // A series with a band is read out with its range, which is where the " to " comes from.
    QVERIFY(charts->Plot(0)->HoverText(area.left()).contains(QStringLiteral(" to ")));
    // Moving the mouse over it shows the same as a tooltip.
    const QPoint centre = area.center().toPoint();
    QTest::mouseMove(plot, centre);
    // The tooltip appears only once events have been handled, so the comparison is repeated until
    // it holds or times out.
    QTRY_COMPARE(QToolTip::text(), plot->HoverText(centre.x()));
}

void tst_EvolutionCharts::histogramsCountEveryFlitter()
{
    TWindow w(11);
    w.Run(10);
    TfrmEvolutionCharts* charts = w.OpenCharts();
    charts->Refresh();
    // The order is that of the window's histograms, with food pull before centre pull; the index i
    // pairs each trait with its histogram, so both must change together.
    double Flitters::TFlitter::*const traits[] = { &Flitters::TFlitter::Strength,
        &Flitters::TFlitter::FoodPull, &Flitters::TFlitter::CentrePull };
    for (std::size_t i = 0; i < 3; ++i) {
        const OsLine::THistogram* histogram = charts->Histogram(i);
        std::size_t total = 0;
        for (std::size_t c : histogram->Counts())
            total += c;
        // The bins add up to the whole population, so no flitter is dropped, not even those on the
        // lowest or highest value.
        QCOMPARE(total, w.frm.World().Population.size());
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const auto& f : w.frm.World().Population) {
            lo = std::min(lo, f.*traits[i]);
            hi = std::max(hi, f.*traits[i]);
        }
        // The axis runs from the smallest to the largest value present, not over a fixed range.
        QCOMPARE(histogram->Low(), lo);
        QCOMPARE(histogram->High(), hi);
    }
    // Bins by hand: 0, 1, 1, 4 in 4 bins over 0..4 (the highest in the last bin).
    double lo = 0, hi = 0;
    // Each bin is 1 wide: 0 falls in the first, both 1s in the second, none in the third, and 4,
    // which would open a fifth, is kept in the last. The NaN is left out, so five values give a
    // total of four.
    QCOMPARE(OsLine::Bin({ 0, 1, 1, 4, std::numeric_limits<double>::quiet_NaN() }, 4, lo, hi), (std::vector<std::size_t> { 1, 2, 0, 1 }));
    // Equal values have no width to divide, so they give a single bin although 4 were asked for,
    // and its low end lies half a unit below the value: 2 - 0.5 = 1.5.
    QCOMPARE(OsLine::Bin({ 2, 2 }, 4, lo, hi), (std::vector<std::size_t> { 2 }));
    QCOMPARE(lo, 1.5);
}

void tst_EvolutionCharts::refreshTickShowsNewSteps()
{
    TWindow w(13);
    w.Run(5);
    TfrmEvolutionCharts* charts = w.OpenCharts();
    // Holds back the window's real refresh ticks, so the plots cannot catch up before the test
    // says so.
    TTickGate refresh(charts->RefreshTimer());
    // Opening the window has already drawn the 5 steps taken so far, without a refresh tick.
    QCOMPARE(charts->Plot(0)->XHigh(), 5.0);
    for (int i = 0; i < 5; ++i)
        QVERIFY(w.steps.Tick());
    // Steps alone redraw nothing; the window's own tick does.
    QCOMPARE(charts->Plot(0)->XHigh(), 5.0);
    QVERIFY(refresh.Tick());
    QCOMPARE(charts->Plot(0)->XHigh(), 10.0);
    // Hidden, it stops drawing.
    charts->hide();
    // Tick() returns false only for a stopped timer, so this shows that hiding the window stops
    // its refreshing.
    QVERIFY(!refresh.Tick());
}

void tst_EvolutionCharts::exportWritesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "history.csv";
    QTest::newRow("png") << "charts.png";
    // The upper-case ending must choose the SVG format just as a lower-case one would.
    QTest::newRow("svg") << "charts.SVG";
}

void tst_EvolutionCharts::exportWritesTheFile()
{
    QFETCH(QString, name);
    TScratchDir dir;
    const QString path = QString::fromStdString(dir.Path.string()) + '/' + name;
    TWindow w(21);
    w.Run(12);
    TfrmEvolutionCharts* charts = w.OpenCharts();
    const bool data = name.endsWith(u".csv");
    // Takes the place of the file dialog, which would wait for a user. It hands out the path only
    // when asked for the kind of export under test, so a menu entry wired to the other kind would
    // not produce the file.
    TfrmEvolutionCharts::SetChooser([&](QWidget*, TfrmEvolutionCharts::TExport what) {
        return (what == TfrmEvolutionCharts::TExport::Data) == data ? path : QString();
    });
    charts->findChild<QAction*>(data ? "mniExportData" : "mniExportImage")->trigger();
    QVERIFY2(charts->LastError().isEmpty(), qPrintable(charts->LastError()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (data) {
        const QList<QByteArray> lines = bytes.trimmed().split('\n');
        QCOMPARE(lines.size(), 13); // the header and a row for each of 12 steps
        QCOMPARE(lines[0], QByteArray::fromStdString(Engine::HistoryCsvHeader()));
        // Index 0 is the header, so index 12 holds the row of step 12.
        QVERIFY(lines[12].startsWith("12,"));
        QVERIFY(lines[12].endsWith(",1"));
    } else if (name.endsWith(u".png")) {
        const QImage image = QImage::fromData(bytes, "PNG");
        // Compared with a grab and not with the widget's size, because both images are in device
        // pixels and so still agree on a scaled display.
        QCOMPARE(image.size(), charts->centralWidget()->grab().size());
    } else {
        // Read back by Qt's own SVG renderer: the window's size in its view box, with the coloured lines,
        // bands and bars drawn.
        QSvgRenderer svg(bytes);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBoxF(), QRectF(QPointF(0, 0), charts->centralWidget()->size()));
        QImage drawn(charts->centralWidget()->size(), QImage::Format_RGB32);
        // A white ground has no saturation, so only what the SVG itself draws can count as
        // coloured below.
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        // Samples every fourth pixel in both directions. Saturation runs from 0 to 255, and the
        // limit of 100 leaves out white, black and grey, so text, axes and background in those
        // shades do not count.
        int coloured = 0;
        for (int y = 0; y < drawn.height(); y += 4)
            for (int x = 0; x < drawn.width(); x += 4)
                coloured += QColor(drawn.pixel(x, y)).saturation() > 100 ? 1 : 0;
        QVERIFY(coloured > 100);
    }
}

void tst_EvolutionCharts::exportFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("name"); // under the scratch directory
    QTest::addColumn<bool>("data");
    QTest::newRow("csv in a missing folder") << "missing/history.csv" << true;
    // The target exists but is a directory, made by the test below, so no file can take its name.
    QTest::newRow("csv onto a folder") << "folder" << true;
    QTest::newRow("png in a missing folder") << "missing/charts.png" << false;
    QTest::newRow("neither png nor svg") << "charts.jpg" << false;
}

void tst_EvolutionCharts::exportFailureLeavesNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, data);
    TScratchDir dir;
    // Also creates the scratch directory itself if need be; "missing" is deliberately not made.
    QVERIFY(QDir().mkpath(QString::fromStdString(dir.Path.string()) + "/folder"));
    const QString path = QString::fromStdString(dir.Path.string()) + '/' + name;
    TWindow w(23);
    w.Run(1);
    TfrmEvolutionCharts* charts = w.OpenCharts();
    // Calls the export directly with the path, so no chooser is needed, and expects false.
    QVERIFY(!(data ? charts->ExportData(path) : charts->ExportImage(path)));
    // Only the start is fixed; the reason after the colon may differ between systems.
    QVERIFY2(charts->LastError().startsWith(QStringLiteral("cannot write \"%1\": ").arg(path)),
        qPrintable(charts->LastError()));
    // The box is still there after the export has returned, so reporting the failure does not hold
    // up the caller.
    auto* box = charts->findChild<QMessageBox*>("ChartsMessage");
    QVERIFY(box);
    QCOMPARE(box->text(), charts->LastError());
    // Nothing under the chosen name, nor a temporary file left beside it.
    QCOMPARE(QFileInfo(path).isFile(), false);
    // Lists files directly in the scratch directory; the folder made above is not a file and does
    // not count.
    QCOMPARE(QDir(QString::fromStdString(dir.Path.string())).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(tst_EvolutionCharts)
#include "tst_EvolutionCharts.moc"
