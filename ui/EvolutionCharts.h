// TfrmEvolutionCharts: the run's history drawn as time series (the traits' means with a band
// of one standard deviation, births, meals and contests as a moving sum, the main window's
// averages with their bests, the mean generation) and the traits' current distributions.
// It only looks: the main window feeds the history every step and owns it and the world.
// The charts are drawn again a few times a second while the window is shown, never per
// step, so a fast run pays for them only then.
#pragma once

#include "History.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QSpinBox;
namespace Flitters {
struct TWorld;
}
namespace OsLine {
class TPlot;
class THistogram;
}

class TfrmEvolutionCharts : public QMainWindow {
    Q_OBJECT

public:
    // The history and world stay the caller's and outlive the window.
    TfrmEvolutionCharts(
        const Engine::THistory& history, const Flitters::TWorld& world, QWidget* parent = nullptr);

    // How often the shown charts are drawn again.
    static constexpr int RefreshInterval = 250; // ms
    QTimer& RefreshTimer() { return FRefreshTimer; }
    // Draws every chart from the history and the world as they stand.
    void Refresh();

    // The x axis: the whole run, or the last `steps` steps.
    void ShowWholeRun();
    void ShowLast(std::uint64_t steps);
    bool WholeRun() const;
    std::uint64_t LastSteps() const;
    // Births, meals and contests are drawn as sums over this many steps (at least 1).
    void SetMovingSum(std::uint64_t steps);
    std::uint64_t MovingSum() const;

    // The plots, in reading order: strength, food pull, centre pull, events, averages and
    // bests, mean generation; and the three traits' histograms.
    static constexpr std::size_t PlotCount = 6;
    OsLine::TPlot* Plot(std::size_t i) const { return Plots[i]; }
    OsLine::THistogram* Histogram(std::size_t i) const { return Histograms[i]; }

    // Export Data... and Export Image...: the file through the chooser, then written. A file
    // is written under a temporary name beside the chosen one and renamed only when whole, so
    // a failure leaves nothing under the chosen name; it is reported in a message. Image files
    // end in .png or .svg.
    enum class TExport { Data, Image };
    // Asks for the file to export to; an empty result means the user cancelled.
    using TChooser = std::function<QString(QWidget* owner, TExport what)>;
    // Replaces the file dialogs (for tests); an empty chooser restores them.
    static void SetChooser(TChooser chooser);
    void mniExportDataClick();
    void mniExportImageClick();
    bool ExportData(const QString& path);
    bool ExportImage(const QString& path);
    // The latest failure's message, empty after a success.
    QString LastError() const { return FLastError; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Failed(const QString& title, const QString& message);
    void RefreshIfChanged();
    // The steps the x axis spans now.
    void Range(std::uint64_t& from, std::uint64_t& to) const;

    const Engine::THistory& FHistory;
    const Flitters::TWorld& FWorld;
    QTimer FRefreshTimer;
    QComboBox* RangeChoice = nullptr;
    QSpinBox* LastStepsBox = nullptr;
    QSpinBox* MovingSumBox = nullptr;
    std::array<OsLine::TPlot*, PlotCount> Plots {};
    std::array<OsLine::THistogram*, 3> Histograms {};
    // What the charts last showed: drawn again only when the history or a choice moved on.
    std::uint64_t ShownLast = 0;
    std::uint64_t ShownFirst = 0;
    QString FLastError;
};
