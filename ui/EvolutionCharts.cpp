/*
 * Builds a window of six plots and three histograms, and redraws them all from the history and the
 * world in Refresh. The combo box and spin boxes hold the choices themselves: the setters move
 * them, their signals run Refresh, and Range and MovingSum read them back. While the window is
 * shown a timer calls RefreshIfChanged, which compares the history's ends with those Refresh noted
 * last. An export goes from its menu item through the chooser to a QSaveFile, and its outcome is
 * left in FLastError.
 */
#include "EvolutionCharts.h"

#include "Flitters.h"
#include "Histogram.h"
#include "HistoryCsv.h"
#include "Plot.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// The traits, as the plots' and histograms' titles and axes name them.
const QString TraitNames[]
    = { QStringLiteral("strength"), QStringLiteral("food pull"), QStringLiteral("centre pull") };

using Engine::THistoryColumn;
using OsLine::TPlotPoint;
using OsLine::TPlotSeries;

// One chooser shared by all windows of this class, made on first use. While it is empty, Choose
// falls back to the file dialogs.
TfrmEvolutionCharts::TChooser& Chooser()
{
    static TfrmEvolutionCharts::TChooser chooser;
    return chooser;
}

QString ChooseWithDialog(QWidget* owner, TfrmEvolutionCharts::TExport what)
{
    if (what == TfrmEvolutionCharts::TExport::Data)
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Export Data"),
            QStringLiteral("history.csv"), QStringLiteral("CSV files (*.csv);;All files (*)"));
    return QFileDialog::getSaveFileName(owner, QStringLiteral("Export Image"),
        QStringLiteral("charts.png"), QStringLiteral("PNG images (*.png);;SVG images (*.svg)"));
}

QString Choose(QWidget* owner, TfrmEvolutionCharts::TExport what)
{
    return Chooser() ? Chooser()(owner, what) : ChooseWithDialog(owner, what);
}

// Refresh picks these by position: 0 to 2 for the traits and the averages, 3 to 5 for the events,
// 4 again for the mean generation. The events use Colours[i + 3], so at least six are needed.
const QColor Colours[] = { QColor(200, 30, 30), QColor(30, 110, 200), QColor(20, 140, 60),
    QColor(230, 140, 0), QColor(130, 60, 170), QColor(90, 90, 90) };

// The column's value over the span of steps, as a line: its mean, or for the bests the
// highest reached.
std::vector<TPlotPoint> Line(const Engine::THistory& h, THistoryColumn column, std::uint64_t from,
    std::uint64_t to, std::size_t parts, bool highest = false)
{
    // Each span becomes one point at its last step. The value is repeated as the low and high
    // edge, so the point has no spread. With highest set, a span whose mean is 40 and maximum 55
    // gives 55, so a short peak is not averaged away.
    std::vector<TPlotPoint> points;
    for (const Engine::THistorySpan& s : h.Sample(column, from, to, parts)) {
        const double y = highest ? s.Max : s.Mean;
        points.push_back({ double(s.Last), y, y, y });
    }
    return points;
}

// The mean of a trait with a band of one standard deviation either side.
TPlotSeries Band(const Engine::THistory& h, THistoryColumn mean, THistoryColumn sd,
    std::uint64_t from, std::uint64_t to, std::size_t parts, const QString& name)
{
    TPlotSeries series { name, Colours[0], {}, true, QStringLiteral("mean \u00b1 1 sd") };
    const auto means = h.Sample(mean, from, to, parts);
    const auto sds = h.Sample(sd, from, to, parts);
    // Both samples are asked for with the same steps and parts, so entry i of each is taken as the
    // same span, and the shorter one bounds the loop. The half-width is the mean of the deviations
    // in the span: a mean of 5 and a deviation of 2 give the values 5, 3 and 7.
    for (std::size_t i = 0; i < std::min(means.size(), sds.size()); ++i) {
        const double m = means[i].Mean;
        series.Points.push_back({ double(means[i].Last), m, m - sds[i].Mean, m + sds[i].Mean });
    }
    return series;
}

} // namespace

void TfrmEvolutionCharts::SetChooser(TChooser chooser)
{
    Chooser() = std::move(chooser);
}

TfrmEvolutionCharts::TfrmEvolutionCharts(
    const Engine::THistory& history, const Flitters::TWorld& world, QWidget* parent)
    : QMainWindow(parent), FHistory(history), FWorld(world)
{
    setObjectName(QStringLiteral("frmEvolutionCharts"));
    setWindowTitle(QStringLiteral("Evolution Charts \u2014 ALife Flitters"));
    setWindowFlag(Qt::Window);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mniChartsFile"));
    QAction* exportData = file->addAction(QStringLiteral("Export &Data..."));
    exportData->setObjectName(QStringLiteral("mniExportData"));
    connect(exportData, &QAction::triggered, this, &TfrmEvolutionCharts::mniExportDataClick);
    QAction* exportImage = file->addAction(QStringLiteral("Export &Image..."));
    exportImage->setObjectName(QStringLiteral("mniExportImage"));
    connect(exportImage, &QAction::triggered, this, &TfrmEvolutionCharts::mniExportImageClick);
    file->addSeparator();
    QAction* closing = file->addAction(QStringLiteral("&Close"));
    closing->setObjectName(QStringLiteral("mniChartsClose"));
    closing->setShortcut(QKeySequence::Close);
    connect(closing, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Charts"));
    auto* column = new QVBoxLayout(central);
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Show:"), central));
    RangeChoice = new QComboBox(central);
    RangeChoice->setObjectName(QStringLiteral("RangeChoice"));
    // The order matters: WholeRun tests for index 0, and index 1 enables the step box, which
    // therefore starts disabled.
    RangeChoice->addItems({ QStringLiteral("the whole run"), QStringLiteral("the last") });
    controls->addWidget(RangeChoice);
    LastStepsBox = new QSpinBox(central);
    LastStepsBox->setObjectName(QStringLiteral("LastSteps"));
    // LastSteps can thus not be below 10, nor negative when it is cast to unsigned.
    LastStepsBox->setRange(10, 100000000);
    LastStepsBox->setValue(1000);
    LastStepsBox->setSuffix(QStringLiteral(" steps"));
    LastStepsBox->setEnabled(false);
    controls->addWidget(LastStepsBox);
    controls->addSpacing(24);
    controls->addWidget(new QLabel(QStringLiteral("Births, meals and contests per"), central));
    MovingSumBox = new QSpinBox(central);
    MovingSumBox->setObjectName(QStringLiteral("MovingSum"));
    MovingSumBox->setRange(1, 1000000);
    MovingSumBox->setValue(100);
    MovingSumBox->setSuffix(QStringLiteral(" steps"));
    controls->addWidget(MovingSumBox);
    controls->addStretch(1);
    column->addLayout(controls);

    auto* grid = new QGridLayout;
    // Three to a row: plot 4 lands in row 1, column 1. The histograms go into row 2, each in the
    // column of its trait's plot.
    for (std::size_t i = 0; i < PlotCount; ++i) {
        Plots[i] = new OsLine::TPlot(central);
        Plots[i]->setObjectName(QStringLiteral("Plot%1").arg(i));
        grid->addWidget(Plots[i], int(i / 3), int(i % 3));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        Plots[i]->SetTitle(
            QStringLiteral("Mean %1 \u00b1 1 standard deviation").arg(TraitNames[i]));
        Plots[i]->SetAxisLabels(QStringLiteral("step"), TraitNames[i]);
        Histograms[i] = new OsLine::THistogram(central);
        Histograms[i]->setObjectName(QStringLiteral("Histogram%1").arg(i));
        Histograms[i]->SetTitle(QStringLiteral("Flitters by %1 now").arg(TraitNames[i]));
        Histograms[i]->SetXLabel(TraitNames[i]);
        grid->addWidget(Histograms[i], 2, int(i));
    }
    // Plots[3] gets its title and axis labels in Refresh, because they name the length of the
    // moving sum.
    Plots[4]->SetTitle(QStringLiteral("Averages of the main window and their bests"));
    Plots[4]->SetAxisLabels(QStringLiteral("step"), QStringLiteral("value"));
    Plots[5]->SetTitle(QStringLiteral("Mean generation"));
    Plots[5]->SetAxisLabels(QStringLiteral("step"), QStringLiteral("generation"));
    column->addLayout(grid, 1);
    setCentralWidget(central);
    resize(1200, 780);

    FRefreshTimer.setObjectName(QStringLiteral("ChartsRefreshTimer"));
    FRefreshTimer.setInterval(RefreshInterval);
    connect(&FRefreshTimer, &QTimer::timeout, this, &TfrmEvolutionCharts::RefreshIfChanged);
    // Connected last, so setting the starting values above draws nothing and the single Refresh
    // below does the first drawing. The timer stays stopped until showEvent.
    const auto changed = [this] {
        LastStepsBox->setEnabled(RangeChoice->currentIndex() == 1);
        Refresh();
    };
    connect(RangeChoice, &QComboBox::currentIndexChanged, this, changed);
    connect(LastStepsBox, &QSpinBox::valueChanged, this, changed);
    connect(MovingSumBox, &QSpinBox::valueChanged, this, changed);
    Refresh();
}

void TfrmEvolutionCharts::ShowWholeRun()
{
    RangeChoice->setCurrentIndex(0);
}

void TfrmEvolutionCharts::ShowLast(std::uint64_t steps)
{
    // Capped before the cast, because a large 64-bit count would not fit an int. A count under 10
    // is raised by the spin box itself, so ShowLast(3) shows 10 steps. The value is set before the
    // choice, so the switch from the whole run draws the new count straight away.
    LastStepsBox->setValue(int(std::min<std::uint64_t>(steps, std::uint64_t(LastStepsBox->maximum()))));
    RangeChoice->setCurrentIndex(1);
}

bool TfrmEvolutionCharts::WholeRun() const
{
    return RangeChoice->currentIndex() == 0;
}

std::uint64_t TfrmEvolutionCharts::LastSteps() const
{
    return std::uint64_t(LastStepsBox->value());
}

void TfrmEvolutionCharts::SetMovingSum(std::uint64_t steps)
{
    // A 0 becomes 1 and anything over 1000000 becomes 1000000, clamped in 64 bits before the cast.
    // A changed value redraws the charts through its signal.
    MovingSumBox->setValue(int(std::clamp<std::uint64_t>(steps, 1, std::uint64_t(MovingSumBox->maximum()))));
}

std::uint64_t TfrmEvolutionCharts::MovingSum() const
{
    return std::uint64_t(MovingSumBox->value());
}

void TfrmEvolutionCharts::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The charts may have fallen behind while the timer was stopped, so they are drawn at once
    // rather than after the first interval.
    Refresh();
    FRefreshTimer.start();
}

void TfrmEvolutionCharts::hideEvent(QHideEvent* event)
{
    FRefreshTimer.stop();
    QMainWindow::hideEvent(event);
}

void TfrmEvolutionCharts::Range(std::uint64_t& from, std::uint64_t& to) const
{
    // An empty history gives 0 to 0, a span of one step, which the cut below leaves alone as
    // LastSteps is at least 10.
    from = FHistory.Empty() ? 0 : FHistory.FirstStep();
    to = FHistory.Empty() ? 0 : FHistory.LastStep();
    // Both ends count. With steps 1 to 5000 and the last 1000 asked for, the span is 5000, so from
    // becomes 5000 - 1000 + 1 = 4001. The test also keeps the unsigned subtraction from passing
    // below zero: a run shorter than asked for is shown whole.
    if (!WholeRun() && to - from + 1 > LastSteps())
        from = to - LastSteps() + 1;
}

// The timer's slot. An empty history is not skipped, so one that has been emptied is drawn as
// such. The choices need no test here, because their signals call Refresh directly.
void TfrmEvolutionCharts::RefreshIfChanged()
{
    // Nothing new: the charts stay as they are drawn.
    if (!FHistory.Empty() && FHistory.LastStep() == ShownLast && FHistory.FirstStep() == ShownFirst)
        return;
    Refresh();
}

void TfrmEvolutionCharts::Refresh()
{
    using C = THistoryColumn;
    std::uint64_t from = 0, to = 0;
    Range(from, to);
    // One point a pixel column of the plot (its parts merge what falls in one column).
    const std::size_t parts = std::size_t(std::max(100.0, Plots[0]->PlotArea().width()));
    // The axis is kept at least one step wide: an empty history spans 0 to 1, and a run holding
    // just step 7 spans 7 to 8.
    const double xLow = double(from), xHigh = double(std::max(to, from + 1));
    const auto& h = FHistory;
    const std::pair<C, C> traitColumns[] = { { C::MeanStrength, C::SdStrength },
        { C::MeanFoodPull, C::SdFoodPull }, { C::MeanCentrePull, C::SdCentrePull } };
    for (std::size_t i = 0; i < 3; ++i) {
        TPlotSeries band = Band(h, traitColumns[i].first, traitColumns[i].second, from, to, parts,
            QStringLiteral("mean ") + TraitNames[i]);
        // Band gives every series the first colour; each trait gets its own here, before the
        // series is moved into the plot.
        band.Colour = Colours[i];
        Plots[i]->SetData({ std::move(band) }, xLow, xHigh);
    }

    const std::uint64_t k = MovingSum();
    const QString per = QStringLiteral("per %1 steps").arg(k);
    Plots[3]->SetTitle(QStringLiteral("Births, meals and contests %1").arg(per));
    Plots[3]->SetAxisLabels(QStringLiteral("step"), QStringLiteral("events %1").arg(per));
    std::vector<TPlotSeries> events;
    const std::pair<C, QString> eventColumns[] = { { C::Births, QStringLiteral("births") },
        { C::Meals, QStringLiteral("meals") }, { C::Contests, QStringLiteral("contests") } };
    // The births are sampled just for the last step of each span. The three event series share
    // these ends, so their points stand at the same steps.
    std::vector<std::uint64_t> ends;
    for (const Engine::THistorySpan& s : h.Sample(C::Births, from, to, parts))
        ends.push_back(s.Last);
    for (std::size_t i = 0; i < 3; ++i) {
        TPlotSeries series { eventColumns[i].second + QStringLiteral(" ") + per,
            Colours[i + 3], {}, false, {} };
        const std::vector<double> sums = h.MovingSums(eventColumns[i].first, ends, k);
        // Takes sums[j] as the sum for ends[j], so MovingSums must return one value for each end,
        // in the same order.
        for (std::size_t j = 0; j < ends.size(); ++j)
            series.Points.push_back({ double(ends[j]), sums[j], sums[j], sums[j] });
        events.push_back(std::move(series));
    }
    Plots[3]->SetData(std::move(events), xLow, xHigh);

    std::vector<TPlotSeries> averages;
    const std::tuple<C, C, QString> averageColumns[] = {
        { C::AvgAge, C::BestAge, QStringLiteral("age") },
        { C::AvgHealth, C::BestHealth, QStringLiteral("health") },
        { C::LifeLevel, C::BestLifeLevel, QStringLiteral("life level") },
    };
    // Each pair shares a hue: the average in the full colour, the best in a lighter shade and
    // drawn from the spans' maxima.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [average, best, name] = averageColumns[i];
        averages.push_back({ QStringLiteral("average ") + name, Colours[i],
            Line(h, average, from, to, parts), false, {} });
        QColor pale = Colours[i].lighter(160);
        averages.push_back(
            { QStringLiteral("best ") + name, pale, Line(h, best, from, to, parts, true), false, {} });
    }
    Plots[4]->SetData(std::move(averages), xLow, xHigh);

    // The mean generation once the world numbers its individuals; gaps before that.
    Plots[5]->SetData(
        { { QStringLiteral("mean generation"), Colours[4], Line(h, C::MeanGeneration, from, to, parts),
            false, {} } },
        xLow, xHigh);

    // Pointers to the fields let one loop serve all three traits. Their order must match
    // TraitNames and Histograms, which use the same index.
    double Flitters::TFlitter::*const traits[]
        = { &Flitters::TFlitter::Strength, &Flitters::TFlitter::FoodPull,
              &Flitters::TFlitter::CentrePull };
    // One value for each individual, overwritten for each trait in turn. An empty population
    // passes on an empty list, which clears what the histograms were given before.
    std::vector<double> values(FWorld.Population.size());
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < values.size(); ++j)
            values[j] = FWorld.Population[j].*traits[i];
        Histograms[i]->SetValues(values);
    }
    // Noted for RefreshIfChanged. The first step is kept as well, so a history that ends at the
    // same step but starts at another still counts as changed.
    ShownLast = h.Empty() ? 0 : h.LastStep();
    ShownFirst = h.Empty() ? 0 : h.FirstStep();
}

// The message is recorded before the box is shown, so LastError holds it as soon as an export
// returns false. open() does not wait for an answer, and the box frees itself when closed.
void TfrmEvolutionCharts::Failed(const QString& title, const QString& message)
{
    FLastError = message;
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ChartsMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TfrmEvolutionCharts::mniExportDataClick()
{
    // A cancelled choice gives an empty path: nothing is written, and LastError keeps what it
    // held.
    if (const QString path = Choose(this, TExport::Data); !path.isEmpty())
        ExportData(path);
}

void TfrmEvolutionCharts::mniExportImageClick()
{
    if (const QString path = Choose(this, TExport::Image); !path.isEmpty())
        ExportImage(path);
}

bool TfrmEvolutionCharts::ExportData(const QString& path)
{
    const QString title = QStringLiteral("Export Data");
    // The whole text is made in memory first, so its size can be compared with the count that
    // write() returns.
    std::ostringstream text;
    Engine::WriteHistoryCsv(FHistory, text);
    const std::string csv = text.str();
    QSaveFile file(path);
    // The tests stop at the first failure, so commit(), which renames the temporary file to the
    // chosen name, is reached just when all bytes were accepted. Otherwise the QSaveFile is
    // destroyed uncommitted and drops its temporary file.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(csv.data(), qint64(csv.size())) != qint64(csv.size()) || !file.commit()) {
        Failed(title, QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    FLastError.clear();
    return true;
}

bool TfrmEvolutionCharts::ExportImage(const QString& path)
{
    const QString title = QStringLiteral("Export Image");
    // What follows the last dot picks the format, whatever its case: Run.PNG is a PNG and
    // a.png.svg an SVG. Other names fail before a file is opened.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"png" && suffix != u"svg") {
        Failed(title,
            QStringLiteral("cannot write \"%1\": an image file ends in .png or .svg").arg(path));
        return false;
    }
    // A hidden window's timer is stopped, so the charts are brought up to date before they are
    // pictured. Taking the central widget leaves out the menu bar.
    Refresh();
    QWidget* charts = centralWidget();
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written && suffix == u"png") {
        written = charts->grab().toImage().save(&file, "PNG");
    } else if (written) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        // At 96 dots an inch, a browser shows the picture at the window's size in pixels.
        svg.setResolution(96);
        svg.setSize(charts->size());
        // One unit of the picture is one pixel of the widget, so render() needs no scaling.
        svg.setViewBox(QRect(QPoint(0, 0), charts->size()));
        svg.setTitle(windowTitle());
        QPainter painter;
        written = painter.begin(&svg);
        if (written) {
            charts->render(&painter);
            // Painting must end before the commit below, because the generator finishes its output
            // to the file at that point.
            written = painter.end();
        }
    }
    // commit() is tried only for a finished picture. When the picture itself failed, the file may
    // hold no error, hence the general message. The reason is read before cancelWriting(), which
    // keeps a partial file from being put in place.
    if (!written || !file.commit()) {
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : QStringLiteral("the image could not be made");
        file.cancelWriting();
        Failed(title, QStringLiteral("cannot write \"%1\": %2").arg(path, why));
        return false;
    }
    FLastError.clear();
    return true;
}
