// THistogram: how many values fall in each of equal bins between the lowest and the highest,
// as bars with labelled axes and numbers.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace OsLine {

// Counts of values in `bins` equal bins from the lowest value to the highest (the highest in
// the last bin); not-a-number values are left out. All values the same: one bin of width 1
// about them. low and high receive the bins' edges.
std::vector<std::size_t> Bin(
    const std::vector<double>& values, std::size_t bins, double& low, double& high);

class THistogram : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t DefaultBins = 20;
    explicit THistogram(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    QString Title() const { return FTitle; }
    void SetXLabel(const QString& label) { FXLabel = label; }
    void SetValues(const std::vector<double>& values);
    const std::vector<std::size_t>& Counts() const { return FCounts; }
    double Low() const { return FLow; }
    double High() const { return FHigh; }

    QSize sizeHint() const override { return { 300, 200 }; }
    QSize minimumSizeHint() const override { return { 180, 130 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FTitle, FXLabel;
    std::vector<std::size_t> FCounts;
    double FLow = 0.0, FHigh = 1.0;
};

} // namespace OsLine
