// The drawing layer's pixel rules and the history chart's bars.
#include "Canvas.h"
#include "OsLine.h"

#include <QTest>

using OsLine::TCanvas;
using OsLine::TImage;
using OsLine::TOsLine;

namespace {

// Picture() tells the two colours from each other and from the black ground, so they have to stay
// different and neither may be black.
const QColor Pen(255, 255, 0);
const QColor Brush(255, 0, 0);

// One character per pixel: '.' black, 'P' pen, 'B' brush.
QStringList Picture(const QImage& image)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, which is 255 in an opaque image and would keep black
            // from comparing equal to 0. Any blended colour, as from smoothed edges, comes out as
            // '?' and fails the comparison.
            const QRgb c = image.pixel(x, y) & 0xffffff;
            row += c == 0                       ? u'.'
                : c == (Pen.rgb() & 0xffffff)   ? u'P'
                : c == (Brush.rgb() & 0xffffff) ? u'B'
                                                : u'?';
        }
        rows << row;
    }
    return rows;
}

// Bars expected in a chart: columns From..To light rows Top + 1 to the bottom.
struct TBars {
    // Both columns are included. With a height of 57, { 208, 208, 28 } lights rows 29 to 56 of
    // column 208, and row 28 itself stays black.
    int From;
    int To;
    int Top;
};

} // namespace

// Lets the bars travel through the test data, which holds its values as QVariant. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(TBars)

class tst_OsLine : public QObject {
    Q_OBJECT

private slots:
    void canvas_data();
    void canvas();
    void bitmapAtOwnSize();
    void repaintsAfterEachDrawing();
    void bars_data();
    void bars();
    void countHeldAtLimit();
    void lineColorClearsToBlack();
    void laidOutLikeTheForm();
};

void tst_OsLine::canvas_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<std::function<void(TCanvas&)>>("draw");
    QTest::addColumn<QStringList>("expected");

    // The bounds 1 and 6 cover columns and rows 1 to 5. The outline is drawn in the pen colour
    // inside those bounds and the brush fills the rest.
    QTest::newRow("flitter disc 5x5, right and bottom edge outside")
        << QSize(7, 7) << std::function<void(TCanvas&)>([](TCanvas& c) { c.Ellipse(1, 1, 6, 6); })
        << QStringList { ".......", "..PPP..", ".PBBBP.", ".PBBBP.", ".PBBBP.", "..PPP..",
               "......." };
    QTest::newRow("food disc 4x4")
        << QSize(6, 6) << std::function<void(TCanvas&)>([](TCanvas& c) { c.Ellipse(1, 1, 5, 5); })
        << QStringList { "......", "..PP..", ".PBBP.", ".PBBP.", "..PP..", "......" };
    // The same 5x5 disc moved three pixels left and up. Its lower right 3x3 pixels are left, and
    // the rest is cut off without shifting the shape.
    QTest::newRow("disc cut by the bitmap's corner")
        << QSize(3, 3) << std::function<void(TCanvas&)>([](TCanvas& c) { c.Ellipse(-2, -2, 3, 3); })
        << QStringList { "BBP", "BBP", "PP." };
    QTest::newRow("empty rectangle draws nothing")
        << QSize(3, 3) << std::function<void(TCanvas&)>([](TCanvas& c) { c.Ellipse(2, 2, 2, 2); })
        << QStringList { "...", "...", "..." };
    // Columns 1 and 2 and rows 1 to 3 are filled: 3 - 1 wide and 4 - 1 high. The pen isn't used.
    QTest::newRow("fill excludes right and bottom edge")
        << QSize(5, 5) << std::function<void(TCanvas&)>([](TCanvas& c) { c.FillRect(1, 1, 3, 4); })
        << QStringList { ".....", ".BB..", ".BB..", ".BB..", "....." };
    QTest::newRow("horizontal line excludes its end point") << QSize(
        5, 2) << std::function<void(TCanvas&)>([](TCanvas& c) {
        c.MoveTo(0, 0);
        c.LineTo(3, 0);
    }) << QStringList { "PPP..", "....." };
    // Row 5 lies just outside a bitmap of height 5, so of rows 5, 4 and 3 the last two show. Row 2
    // is the end point and stays black.
    QTest::newRow("upward vertical line from below the bitmap") << QSize(
        3, 5) << std::function<void(TCanvas&)>([](TCanvas& c) {
        c.MoveTo(1, 5);
        c.LineTo(1, 2);
    }) << QStringList { "...", "...", "...", ".P.", ".P." };
    // The first line lights (0,0) and (1,1) and leaves out (2,2). The second starts there and
    // lights (2,2) and (2,1), so joined lines have no gap and only the last end point is missing.
    QTest::newRow("diagonal line, then on from its end") << QSize(
        4, 4) << std::function<void(TCanvas&)>([](TCanvas& c) {
        c.MoveTo(0, 0);
        c.LineTo(2, 2);
        c.LineTo(2, 0);
    }) << QStringList { "P...", ".PP.", "..P.", "...." };
    QTest::newRow("line to its own start draws nothing") << QSize(
        2, 2) << std::function<void(TCanvas&)>([](TCanvas& c) {
        c.MoveTo(1, 1);
        c.LineTo(1, 1);
    }) << QStringList { "..", ".." };
}

void tst_OsLine::canvas()
{
    QFETCH(QSize, size);
    QFETCH(std::function<void(TCanvas&)>, draw);
    QFETCH(QStringList, expected);

    TImage image;
    // The size is set before Canvas() is asked for, because the bitmap is made then and at the
    // widget's size.
    image.resize(size);
    TCanvas& canvas = image.Canvas();
    canvas.SetPenColor(Pen);
    canvas.SetBrushColor(Brush);
    QCOMPARE(canvas.PenColor(), Pen);
    draw(canvas);
    QCOMPARE(Picture(image.Bitmap()), expected);
}

void tst_OsLine::bitmapAtOwnSize()
{
    TImage image;
    image.resize(305, 193);
    // No bitmap exists until Canvas() is first called; sizing the widget alone doesn't make one.
    QVERIFY(image.Bitmap().isNull());
    image.Canvas();
    QCOMPARE(image.Bitmap().size(), QSize(305, 193));
    // The last pixel in both directions is there and starts out black.
    QCOMPARE(image.Bitmap().pixel(304, 192) & 0xffffff, 0u);
}

namespace {
struct TPaintCounter : QObject {
    int Paints = 0;
    // Adds one for each paint event and returns false, so the widget still gets the event and
    // paints itself.
    bool eventFilter(QObject*, QEvent* e) override
    {
        Paints += e->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

// Drawings between two frames ask for one repaint; a drawing after a frame asks again, and
// the frame shows the bitmap.
void tst_OsLine::repaintsAfterEachDrawing()
{
    QWidget window;
    window.resize(40, 30);
    TImage image(&window);
    image.setGeometry(5, 5, 20, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TPaintCounter counter;
    image.installEventFilter(&counter);
    // A frame: the window's update request, delivered here rather than waited for.
    const auto frame = [&] {
        // Sent directly, so the painting is finished when this returns and the count can be read
        // at once. The window must have been shown first, as it has no handle before.
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window.windowHandle(), &request);
    };
    // Three rounds, because an image that asked for a repaint just once would pass the first and
    // fail the next.
    for (int drawing = 1; drawing <= 3; ++drawing) {
        frame(); // any frame already asked for goes by
        const int before = counter.Paints;
        // The colour changes from round to round and ends on the pen colour. The final check at
        // (10,5) therefore sees the third drawing; the disc covers just columns and rows 0 to 4.
        image.Canvas().SetBrushColor(drawing == 2 ? Brush : Pen);
        image.Canvas().FillRect(0, 0, 20, 10);
        image.Canvas().Ellipse(0, 0, 5, 5);
        frame();
        QCOMPARE(counter.Paints, before + 1);
    }
    QCOMPARE(image.grab().toImage().pixelColor(10, 5), Pen);
}

void tst_OsLine::bars_data()
{
    QTest::addColumn<int>("maxY");
    QTest::addColumn<int>("minY");
    QTest::addColumn<QList<double>>("samples"); // oldest first
    QTest::addColumn<QList<TBars>>("bars");

    // The chart is 209 x 57. A sample's Top is 57 * (MaxY - value) / (MaxY - MinY), rounded, with
    // halves going to the even number: 75 of 150 gives 28.5 and so 28, 125 gives 9.5 and so 10.
    // The two oldest samples get no bar, so one or two leave the chart black.
    QTest::newRow("one sample: all black") << 150 << 0 << QList<double> { 75 } << QList<TBars> {};
    QTest::newRow("two samples: all black")
        << 150 << 0 << QList<double> { 75, 75 } << QList<TBars> {};
    QTest::newRow("third sample: one bar, the newest, rightmost; 28.5 rounds to 28")
        << 150 << 0 << QList<double> { 10, 20, 75 } << QList<TBars> { { 208, 208, 28 } };
    QTest::newRow("9.5 rounds to 10")
        << 150 << 0 << QList<double> { 0, 0, 125 } << QList<TBars> { { 208, 208, 10 } };
    QTest::newRow("47.5 rounds to 48")
        << 150 << 0 << QList<double> { 0, 0, 25 } << QList<TBars> { { 208, 208, 48 } };
    // The newest sample, 0, belongs to column 208 but has no height: its Top is 57, below the last
    // row. 125 and 75 stand in columns 207 and 206, and the two samples of 150 are the oldest and
    // not drawn.
    QTest::newRow("older samples move left") << 150 << 0 << QList<double> { 150, 150, 75, 125, 0 }
                                             << QList<TBars> { { 206, 206, 28 }, { 207, 207, 10 } };
    QTest::newRow("above MaxY drawn as MaxY: rows 1 to the bottom")
        << 150 << 0 << QList<double> { 0, 0, 1000 } << QList<TBars> { { 208, 208, 0 } };
    QTest::newRow("below MinY drawn as MinY: no bar")
        << 150 << 0 << QList<double> { 0, 0, -40 } << QList<TBars> {};
    QTest::newRow("life level scale: 150 of 300")
        << 300 << 0 << QList<double> { 0, 0, 150 } << QList<TBars> { { 208, 208, 28 } };
    QTest::newRow("raised MinY: 100 of 50..150")
        << 150 << 50 << QList<double> { 0, 0, 100 } << QList<TBars> { { 208, 208, 28 } };
    // 57 * 75.8 / 150 is 28.8, so the fraction in the sample counts: 74 and 75 would give 29 and
    // 28.
    QTest::newRow("real sample rounds to nearest")
        << 150 << 0 << QList<double> { 0, 0, 74.2 } << QList<TBars> { { 208, 208, 29 } };
    // MaxY equals MinY, so the scale would divide by zero; the chart stays black instead.
    QTest::newRow("no range: nothing drawn")
        << 0 << 0 << QList<double> { 0, 0, 5 } << QList<TBars> {};
    // 600 samples are more than the count of 500 and far more than the columns, so the bars end at
    // column 2 on the left.
    QList<double> full(600, 150.0);
    QTest::newRow("past 500 samples: the newest 207 fill columns 2 to 208")
        << 150 << 0 << full << QList<TBars> { { 2, 208, 0 } };
    QTest::newRow("ten samples: the two oldest are not drawn")
        << 150 << 0 << QList<double>(10, 150.0) << QList<TBars> { { 201, 208, 0 } };
}

void tst_OsLine::bars()
{
    QFETCH(int, maxY);
    QFETCH(int, minY);
    QFETCH(QList<double>, samples);
    QFETCH(QList<TBars>, bars);

    TOsLine chart;
    // Size, scale and colour come before the samples, since setting the colour clears what has
    // been drawn.
    chart.setGeometry(328, 56, 209, 57);
    chart.SetMaxY(maxY);
    chart.SetMinY(minY);
    chart.SetLineColor(Pen);
    for (double v : samples)
        chart.AddPoint(v);

    QImage expected(209, 57, QImage::Format_RGB32);
    expected.fill(Qt::black);
    // Lights the rows below Top down to row 56 in the columns From to To, so a bar with Top 56 or
    // more would be empty.
    for (const TBars& b : bars)
        for (int x = b.From; x <= b.To; ++x)
            for (int y = b.Top + 1; y < 57; ++y)
                expected.setPixel(x, y, Pen.rgb());
    QCOMPARE(Picture(chart.Bitmap()), Picture(expected));
}

// Count stops at 500 while the history keeps shifting, newest first.
void tst_OsLine::countHeldAtLimit()
{
    TOsLine chart;
    chart.resize(209, 57);
    chart.SetMaxY(1000);
    for (int i = 1; i <= 620; ++i) {
        chart.AddPoint(i);
        QCOMPARE(chart.Count(), std::min(i, 500));
    }
    // The samples were 1 to 620, so entry k of the history is 620 - k. The oldest entry is checked
    // by the same rule, which shows that no sample was lost or stored twice.
    QCOMPARE(chart.History(0), 620.0);
    QCOMPARE(chart.History(TOsLine::HistorySize - 1), 620.0 - (TOsLine::HistorySize - 1));
}

void tst_OsLine::lineColorClearsToBlack()
{
    TOsLine chart;
    chart.resize(209, 57);
    chart.SetMaxY(150);
    chart.SetLineColor(Brush);
    for (int i = 0; i < 5; ++i)
        chart.AddPoint(150);
    // Bars in the old colour must really be there first, or their absence below would prove
    // nothing.
    QVERIFY(Picture(chart.Bitmap()).join(QString()).contains(u'B'));

    // Set by name as a form does, which has to end in the same setter and clear the chart.
    chart.setProperty("LineColor", QColor(Pen));
    QCOMPARE(chart.GetLineColor(), Pen);
    QCOMPARE(chart.property("LineColor").value<QColor>(), Pen);
    QVERIFY(!Picture(chart.Bitmap()).join(QString()).contains(u'B'));
    // The old samples aren't redrawn in the new colour at once; the chart is plain black after the
    // change.
    QVERIFY(!Picture(chart.Bitmap()).join(QString()).contains(u'P'));
}

// The properties the form sets by name reach the chart.
void tst_OsLine::laidOutLikeTheForm()
{
    TOsLine chart;
    chart.setGeometry(328, 288, 209, 57);
    // setProperty() returns true just for a property the class declares. A misspelt name would
    // return false and add a dynamic property that the chart never reads.
    QVERIFY(chart.setProperty("MaxY", 300));
    QVERIFY(chart.setProperty("MinY", 10));
    QVERIFY(chart.setProperty("LineColor", QColor(255, 0, 255)));
    QCOMPARE(chart.MaxY(), 300);
    QCOMPARE(chart.MinY(), 10);
    QCOMPARE(chart.Count(), 0);
    // Unlike a plain TImage, the chart has its bitmap before any sample has been added.
    QCOMPARE(chart.Bitmap().size(), QSize(209, 57));
}

QTEST_MAIN(tst_OsLine)
#include "tst_OsLine.moc"
