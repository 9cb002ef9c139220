// TOsLine: the recent history of one number as a scrolling bar chart on black. Each new
// sample is a one-pixel bar in the rightmost column; older bars move one column left.
#pragma once

#include "Canvas.h"

#include <array>
#include <cstdint>

namespace OsLine {

class TOsLine : public TImage {
    Q_OBJECT
    // Sample values reaching the top and the bottom edge; MaxY must exceed MinY.
    Q_PROPERTY(int MaxY MEMBER FMaxY)
    Q_PROPERTY(int MinY MEMBER FMinY)
    // The canvas pen colour; setting it clears the chart to black.
    Q_PROPERTY(QColor LineColor READ GetLineColor WRITE SetLineColor)

public:
    static constexpr int CountLimit = 500;
    static constexpr int HistorySize = 498;

    explicit TOsLine(QWidget* parent = nullptr);

    // Clamps Value to [MinY, MaxY], makes it the newest sample and redraws the chart.
    void AddPoint(double Value);
    // The same without the redraw, for a window that repaints less often than it samples;
    // Redraw then shows every sample added since.
    void AddSample(double Value);
    void Redraw();
    // Forgets every sample and shows the empty chart.
    void Clear();

    QColor GetLineColor() const;
    void SetLineColor(const QColor& color);

    std::int32_t MaxY() const { return FMaxY; }
    std::int32_t MinY() const { return FMinY; }
    void SetMaxY(std::int32_t v) { FMaxY = v; }
    void SetMinY(std::int32_t v) { FMinY = v; }
    // Samples added so far, held at CountLimit.
    std::int32_t Count() const { return FCount; }
    // The sample k places old (0 is the newest).
    double History(int k) const
    {
        const std::size_t at = Newest + std::size_t(k);
        return FHistory[at < HistorySize ? at : at - HistorySize];
    }

protected:
    // On a screen with another device pixel ratio the chart is drawn again at that ratio.
    bool event(QEvent* event) override;

private:
    std::int32_t FMaxY = 0;
    std::int32_t FMinY = 0;
    std::int32_t FCount = 0;
    // A ring: the newest sample at Newest, older ones after it, so adding one moves none.
    std::array<double, HistorySize> FHistory {};
    std::size_t Newest = 0;
};

} // namespace OsLine
