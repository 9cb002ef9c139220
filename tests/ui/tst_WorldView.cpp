// The World View window: zoom, pan, colouring and legend, selection and following, status
// line and parameters, drawing at the screen's device pixel ratio, and that it only looks.
#include "WorldView.h"

#include "SmallWorld.h"

#include "ColourMap.h"
#include "Legend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// The picture position of a cell's centre in the drawing area.
QPoint CellCentre(const TfrmWorldView& view, int x, int y)
{
    // Adding 0.5 goes from the cell's corner to its middle. The point is rounded to whole pixels
    // of the widget, the unit mouse events take; a caller that reads device pixels multiplies it
    // by the picture's ratio.
    const Render::TView v = view.View();
    return QPointF(v.PictureX(x + 0.5), v.PictureY(y + 0.5)).toPoint();
}

// Sends a wheel event straight to the widget, so the view has already changed when this returns.
// The delta is the vertical angle, 120 for one notch; the pixel delta stays empty.
void Wheel(QWidget* target, QPointF at, int delta)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

// A drawn frame: the window repaints its drawing area now.
const QImage& Drawn(TfrmWorldView& view)
{
    // Pending resizes and layout are handled first, so that the repaint uses the final size.
    // repaint() paints before it returns, where update() would only ask for it. The result is a
    // reference to the window's own picture, so a later call changes what an earlier caller sees
    // through it.
    QCoreApplication::processEvents();
    view.DrawingArea()->repaint();
    return view.Picture();
}

} // namespace

// Qt Test runs init and cleanup around each data row, so a test may change World and View freely.
// Positions and texts in the tests rely on what SmallWorld sets up: a garden of 40 by 30 cells
// with its step counter at 8.
class TestWorldView : public QObject {
    Q_OBJECT

private slots:
    // A failed check here keeps the test function from running. The window's size matters to the
    // tests: the fitted zoom, and so how many pixels a cell takes, follows from it.
    void init()
    {
        World = SmallWorld();
        View = std::make_unique<TfrmWorldView>();
        View->resize(900, 600);
        View->show();
        View->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(View.get()));
        View->ShowWorld(World);
    }
    void cleanup() { View.reset(); }

    void titleAndFit()
    {
        QCOMPARE(View->windowTitle(), QStringLiteral("World View \u2014 ALife Flitters"));
        QWidget* area = View->DrawingArea();
        // The smaller of the two ratios is the one at which the whole garden is visible: an area
        // of 700 by 480 gives 17.5 and 16, so 16 pixels a cell.
        const double fit = std::min(area->width() / 40.0, area->height() / 30.0);
        QCOMPARE(View->Zoom(), fit);
        QCOMPARE(View->FitZoom(), fit);
        // The garden fills the area and stays fitted when the window is resized.
        View->resize(700, 500);
        // The area gets its new size through events, which have to be handled before its width and
        // height are read again.
        QCoreApplication::processEvents();
        QCOMPARE(View->Zoom(), std::min(area->width() / 40.0, area->height() / 30.0));
    }

    void zoom_data()
    {
        QTest::addColumn<QString>("keys");
        // The factor 0 is only a marker: MaxZoom is a fixed scale, not a multiple of the fit,
        // which depends on the window's size.
        QTest::addColumn<double>("factor"); // of the fitted zoom; 0: MaxZoom
        QTest::newRow("+ zooms in a step") << "+" << std::sqrt(2.0);
        QTest::newRow("= is + without Shift") << "=" << std::sqrt(2.0);
        QTest::newRow("+ - is back at the fit") << "+-" << 1.0;
        QTest::newRow("- stops at the fitted garden") << "-" << 1.0;
        QTest::newRow("0 fits again") << "+++0" << 1.0;
        // Sixteen steps of the square root of 2 multiply the zoom by 256, far past the limit from
        // any fit above 0.125 pixels a cell.
        QTest::newRow("+ stops at 32 pixels a cell") << "++++++++++++++++" << 0.0;
    }
    void zoom()
    {
        QFETCH(QString, keys);
        QFETCH(double, factor);
        const double fit = View->FitZoom();
        const QWidget* area = View->DrawingArea();
        // The garden's x under the middle of the area, taken before the first key, to be found
        // there again after zooming.
        const double centreX = View->View().GardenX(area->width() / 2.0);
        for (const QChar key : keys)
            QTest::keyClick(View->DrawingArea(), key.toLatin1());
        const double expected = factor == 0.0 ? TfrmWorldView::MaxZoom : fit * factor;
        QVERIFY2(
            std::abs(View->Zoom() - expected) < 1e-9, qPrintable(QString::number(View->Zoom())));
        // Zooming keeps the garden point at the area's centre.
        if (!keys.contains(u'0'))
            QVERIFY(std::abs(View->View().GardenX(area->width() / 2.0) - centreX) < 1e-9);
    }

    void wheelZoomsAtThePointer_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("factor");
        QTest::newRow("a notch in") << 120 << std::sqrt(2.0);
        QTest::newRow("a notch out stays at the fit") << -120 << 1.0;
        // The zoom goes by 2 to the power delta / 240: a notch of 120 gives the square root of 2,
        // and 60 gives 2 to the power 0.25.
        QTest::newRow("half a notch in") << 60 << std::pow(2.0, 0.25);
    }
    void wheelZoomsAtThePointer()
    {
        QFETCH(int, delta);
        QFETCH(double, factor);
        const double fit = View->Zoom();
        // A point well away from the middle, so that zooming about the area's centre would fail
        // the checks below.
        const QPointF at(100, 80);
        const double gx = View->View().GardenX(at.x()), gy = View->View().GardenY(at.y());
        Wheel(View->DrawingArea(), at, delta);
        QVERIFY(std::abs(View->Zoom() - fit * factor) < 1e-9);
        QVERIFY(std::abs(View->View().GardenX(at.x()) - gx) < 1e-9);
        QVERIFY(std::abs(View->View().GardenY(at.y()) - gy) < 1e-9);
        // Back out past the fit gives the fitted garden.
        Wheel(View->DrawingArea(), at, -4 * std::abs(delta));
        // Even the smallest turn back is enough: after 60 in, 240 out would give 2 to the power
        // -0.75 of the fit, which is held at the fit. The whole view is compared, since the origin
        // has to return as well as the scale.
        QCOMPARE(View->Zoom(), fit);
        QCOMPARE(View->View(),
            Render::FitView(40, 30, View->DrawingArea()->width(), View->DrawingArea()->height()));
    }

    void pan_data()
    {
        // The signs are those of the view's origin: Right raises OriginX, so the garden itself
        // moves left on the screen.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("signX");
        QTest::addColumn<int>("signY");
        QTest::newRow("left") << int(Qt::Key_Left) << -1 << 0;
        QTest::newRow("right") << int(Qt::Key_Right) << 1 << 0;
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << -1;
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << 1;
    }
    void pan()
    {
        QFETCH(int, key);
        QFETCH(int, signX);
        QFETCH(int, signY);
        QWidget* area = View->DrawingArea();
        const Render::TView before = View->View();
        QTest::keyClick(area, Qt::Key(key));
        // A tenth of the area a key.
        const Render::TView after = View->View();
        // The origin is in cells, so the pixels moved are divided by the scale: with an area 600
        // pixels wide at 20 pixels a cell, a key moves 60 pixels, or 3 cells. The full distance is
        // expected even though the garden starts out fitted.
        QVERIFY(
            std::abs(after.OriginX - before.OriginX - signX * 0.1 * area->width() / before.Scale)
            < 1e-9);
        QVERIFY(
            std::abs(after.OriginY - before.OriginY - signY * 0.1 * area->height() / before.Scale)
            < 1e-9);
        QCOMPARE(after.Scale, before.Scale);

        // Dragging moves the garden with the pointer.
        const Render::TView start = View->View();
        // The pointer ends 60 pixels right and 20 up. The garden goes with it, so the origin moves
        // the other way: at 20 pixels a cell, OriginX falls by 3 and OriginY rises by 1. The two
        // moves have to add up to the whole distance.
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        QTest::mouseMove(area, QPoint(230, 190));
        QTest::mouseMove(area, QPoint(260, 180));
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(260, 180));
        QVERIFY(std::abs(View->View().OriginX - (start.OriginX - 60 / start.Scale)) < 1e-9);
        QVERIFY(std::abs(View->View().OriginY - (start.OriginY + 20 / start.Scale)) < 1e-9);
        // A drag selects nothing.
        QCOMPARE(View->Selected(), std::nullopt);
    }

    void clickSelects_data()
    {
        QTest::addColumn<int>("cellX");
        QTest::addColumn<int>("cellY");
        // The offset of 7 stays on the cell only while cells are more than about 14 pixels wide,
        // which the window size set in init has to provide.
        QTest::addColumn<int>("offset"); // pixels right of the cell's centre
        QTest::addColumn<int>("slot"); // -1: none
        QTest::newRow("flitter 1 on its cell") << 10 << 10 << 0 << 0;
        QTest::newRow("flitter 2 over food") << 20 << 15 << 0 << 1;
        QTest::newRow("near the edge of flitter 3's cell") << 30 << 5 << 7 << 2;
        QTest::newRow("food alone") << 12 << 20 << 0 << -1;
        QTest::newRow("bare ground") << 2 << 28 << 0 << -1;
    }
    void clickSelects()
    {
        QFETCH(int, cellX);
        QFETCH(int, cellY);
        QFETCH(int, offset);
        QFETCH(int, slot);
        QTest::mouseClick(View->DrawingArea(), Qt::LeftButton, Qt::NoModifier,
            CellCentre(*View, cellX, cellY) + QPoint(offset, 0));
        // Without a selection there is no slot to look up, so the row ends here.
        if (slot < 0) {
            QCOMPARE(View->Selected(), std::nullopt);
            QCOMPARE(View->PanelText(), QStringLiteral("Click a flitter to select it."));
            return;
        }
        QCOMPARE(View->Selected(), std::optional<std::size_t>(std::size_t(slot)));
        const Flitters::TFlitter& f = World.Population[std::size_t(slot)];
        const QString panel = View->PanelText();
        // Individuals and Population share the slot as index. The panel counts slots from 1, the
        // code from 0.
        const Flitters::TIndividual& who = World.Individuals[std::size_t(slot)];
        QVERIFY2(panel.startsWith(QStringLiteral("Flitter in slot %1\n#%2, generation %3\n")
                                      .arg(slot + 1)
                                      .arg(who.Id)
                                      .arg(who.Generation)),
            qPrintable(panel));
        QVERIFY2(
            panel.contains(QStringLiteral("Cell (%1, %2)").arg(f.X).arg(f.Y)), qPrintable(panel));
        // The line break in the pattern ends the number; without it "Health 5" would also be found
        // in "Health 50".
        QVERIFY2(panel.contains(QStringLiteral("Health %1\n").arg(f.Health)), qPrintable(panel));
        QVERIFY2(panel.contains(QStringLiteral("Age %1\n").arg(f.Age)), qPrintable(panel));
        QVERIFY2(
            panel.contains(QStringLiteral("Strength %1\n").arg(f.Strength)), qPrintable(panel));
        // The ring: white pixels around the flitter, none on it.
        const QImage picture = View->DrawingArea()->grab().toImage();
        const QPoint centre = CellCentre(*View, f.X, f.Y);
        // The ring is expected 3 pixels outside the cell's half width, and at least 6 from the
        // centre. At 20 pixels a cell that is 13: one of the pixels 11 to 15 to the right must be
        // pure white, and pixel 17 must be black again.
        const double radius = std::max(View->Zoom() * 0.5 + 3.0, 6.0);
        int brightest = 0;
        for (int dx = int(radius) - 2; dx <= int(radius) + 2; ++dx)
            brightest
                = std::max(brightest, QColor(picture.pixel(centre + QPoint(dx, 0))).lightness());
        QCOMPARE(brightest, 255);
        QCOMPARE(QColor(picture.pixel(centre + QPoint(int(radius) + 4, 0))).lightness(), 0);
        QVERIFY(QColor(picture.pixel(centre)) != QColor(Qt::white));
    }

    void selectedPanelFollowsSteps_data()
    {
        // The last step counts as 0 ago, so the step named is the counter less bornAgo: 8 + 3 - 0
        // = 11 and 8 + 5 - 1 = 12. Across the wrap the counter shows 3, and 4 steps before it is 3
        // - 4 + 30001 = 30000.
        QTest::addColumn<int>("steps");
        // The steps before the last since an offspring replaced the flitter; -1: it lived on.
        QTest::addColumn<int>("bornAgo");
        QTest::addColumn<QString>("replaced"); // the panel's line, empty for none
        QTest::newRow("lived on") << 3 << -1 << QString();
        QTest::newRow("replaced on the last step")
            << 3 << 0 << QStringLiteral("Replaced by an offspring at step 11");
        QTest::newRow("replaced two steps ago")
            << 5 << 1 << QStringLiteral("Replaced by an offspring at step 12");
        // The counter at 8 wraps to 1 after 30001: 30001 - 8 + 3 steps on it shows 3.
        QTest::newRow("lived on across the counter's wrap") << 30001 - 8 + 3 << -1 << QString();
        QTest::newRow("replaced just before the wrap")
            << 30001 - 8 + 3 << 4 << QStringLiteral("Replaced by an offspring at step 30000");
        // A new world numbers its flitters afresh: another id, but nobody was replaced.
        QTest::newRow("a new world") << -8 << 0 << QString();
    }
    // All the steps are made as one change to the world and shown once. The window has to tell
    // from the slot's individual alone, its id and time of birth, whether the selected flitter was
    // replaced in between.
    void selectedPanelFollowsSteps()
    {
        QFETCH(int, steps);
        QFETCH(int, bornAgo);
        QFETCH(QString, replaced);
        View->Select(0);
        // The main window's steps, of which the window is shown the last; the counter wraps
        // to 1 after 30001.
        const int at = World.StepCount + steps;
        // For the wrap rows 8 + 29996 = 30004, which becomes 3.
        World.StepCount = at > 30001 ? at - 30001 : at;
        // Elapsed does not wrap as StepCount does. The sum is signed because the new world's row
        // takes 8 steps off. It has to be done before the birth time below is worked out from it.
        World.Elapsed = std::uint64_t(std::int64_t(World.Elapsed) + steps);
        Flitters::TIndividual& who = World.Individuals[0];
        if (bornAgo < 0) {
            // A flitter that lived on keeps its id and ages by one a step.
            World.Population[0].Age += steps;
        } else {
            // An offspring takes the next free id, while the new world's row starts again at 1.
            // The birth time is counted in Elapsed, so it stays right when the step counter wraps.
            who = { steps < 0 ? 1 : World.NextId++, 41, 0, 4,
                World.Elapsed - std::uint64_t(bornAgo), 0, 0 };
            // An offspring of the last step has age 1, one of the step before it age 2.
            World.Population[0].Age = bornAgo + 1;
        }
        // Fresh values, so that a panel still holding the text from Select(0) fails the checks.
        // Only X moves; Y stays 10.
        World.Population[0].Health = 77;
        World.Population[0].X = 11;
        View->ShowWorld(World);
        const QString panel = View->PanelText();
        QVERIFY2(
            panel.contains(QStringLiteral("#%1, generation %2\n").arg(who.Id).arg(who.Generation)),
            qPrintable(panel));
        QVERIFY2(panel.contains(QStringLiteral("Health 77\n")), qPrintable(panel));
        QVERIFY2(panel.contains(QStringLiteral("Cell (11, 10)")), qPrintable(panel));
        QCOMPARE(panel.contains(QStringLiteral("Replaced")), !replaced.isEmpty());
        if (!replaced.isEmpty())
            QVERIFY2(panel.contains(replaced), qPrintable(panel));
        // The label shows what PanelText says.
        QCOMPARE(View->findChild<QLabel*>("SelectedPanel")->text(), panel);
        // It stays said while the offspring lives on.
        World.StepCount += 1;
        // One more step with the same individual in the slot: the line about the replacement must
        // stay, and must not turn up in the rows that had none.
        World.Elapsed += 1;
        World.Population[0].Age += 1;
        View->ShowWorld(World);
        QCOMPARE(View->PanelText().contains(QStringLiteral("Replaced")), !replaced.isEmpty());
    }

    void followKeepsTheFlitterCentred()
    {
        QWidget* area = View->DrawingArea();
        QTest::keyClick(area, '+');
        QTest::keyClick(area, '+');
        // F without a selection follows nothing.
        QTest::keyClick(area, 'f');
        QVERIFY(!View->Following());
        View->Select(2);
        QTest::keyClick(area, 'f');
        QVERIFY(View->Following());
        // Reads the flitter and the view anew at each call, so the same check serves before and
        // after the step.
        const auto centred = [&] {
            const Flitters::TFlitter& f = World.Population[2];
            const Render::TView v = View->View();
            return std::abs(v.GardenX(area->width() / 2.0) - (f.X + 0.5)) < 1e-9
                && std::abs(v.GardenY(area->height() / 2.0) - (f.Y + 0.5)) < 1e-9;
        };
        // Flitter 3 stands in row 5, while at this zoom the area shows at least 7.5 rows above its
        // middle. Centring it therefore takes the view past the garden's top edge, and following
        // must not be stopped there.
        QVERIFY(centred());
        World.Population[2].X = 33;
        World.Population[2].Y = 7;
        World.StepCount += 1;
        World.Population[2].Age += 1;
        View->ShowWorld(World);
        // ShowWorld alone has to move the view; nothing is drawn in between.
        QVERIFY(centred());
        // Panning by hand stops following.
        QTest::keyClick(area, Qt::Key_Left);
        QVERIFY(!View->Following());
    }

    void statusLine_data()
    {
        QTest::addColumn<int>("cellX");
        QTest::addColumn<int>("cellY");
        QTest::addColumn<QString>("cell");
        QTest::newRow("a flitter over food")
            << 20 << 15 << "Cell (20, 15): flitter 2 (health 100, age 2), food 2 (amount 7)";
        QTest::newRow("food") << 12 << 20 << "Cell (12, 20): food 1 (amount 20)";
        QTest::newRow("ground") << 0 << 0 << "Cell (0, 0): ground";
    }
    void statusLine()
    {
        QFETCH(int, cellX);
        QFETCH(int, cellY);
        QFETCH(QString, cell);
        // A move without a button only hovers: the view stays as init left it, hence "(fit)" in
        // the expected text.
        QTest::mouseMove(View->DrawingArea(), CellCentre(*View, cellX, cellY));
        // The zoom depends on the window's size, so its text is made with the same number format
        // instead of being written out.
        const QString zoom = QString::fromStdString(Render::LegendNumber(View->Zoom()));
        const QString expected
            = QStringLiteral("Step 8    Zoom %1 pixels a cell (fit)    ").arg(zoom) + cell;
        QCOMPARE(View->StatusText(), expected);
        QCOMPARE(View->findChild<QLabel*>("WorldViewStatus")->text(), expected);
    }

    void parametersAreShown()
    {
        QCOMPARE(View->findChild<QLabel*>("Parameters")->text(),
            QStringLiteral("Food Gain 5\nWin Prize 10\nLost Prize -10"));
        // The changes reach the text with the next ShowWorld. A negative prize keeps its sign.
        World.FoodGain = 50;
        World.WinPrize = -25;
        View->ShowWorld(World);
        QCOMPARE(
            View->ParametersText(), QStringLiteral("Food Gain 50\nWin Prize -25\nLost Prize -10"));
    }

    void colourBy_data()
    {
        QTest::addColumn<int>("choice"); // the combo's row
        QTest::addColumn<bool>("adapt");
        // An entry is the value's share of the range times 256, cut to a whole number and held at
        // 255. Health 50 on -25 to 150 gives 75 * 256 / 175 = 109; on the adapted range to 100 it
        // gives 153. A value at the top would give 256 and takes 255.
        QTest::addColumn<int>("entry1"); // the map entry of flitters 1 and 3; -1: by kind
        QTest::addColumn<int>("entry3");
        QTest::addColumn<QString>("ticks");
        QTest::newRow("kind") << 0 << false << -1 << -1 << "";
        // Healths 50 and -25 on -25 to 150.
        QTest::newRow("health") << 1 << false << int(75 * 256 / 175) << 0 << "-25 0 50 100 150";
        // Healths -25 to 100 in the world.
        QTest::newRow("health adapted") << 1 << true << int(75 * 256 / 125) << 0 << "-25 0 50 100";
        QTest::newRow("strength") << 3 << false << 64 << 255 << "0 0.25 0.5 0.75 1";
        QTest::newRow("food pull") << 4 << false << 192 << 0 << "0 0.25 0.5 0.75 1";
        QTest::newRow("centre pull") << 5 << false << 128 << 0 << "0 0.25 0.5 0.75 1";
        // Generations 3 and 10 on 0 to the highest, 10.
        QTest::newRow("generation") << 6 << false << int(0.3 * 256) << 255 << "0 5 10";
    }
    void colourBy()
    {
        QFETCH(int, choice);
        QFETCH(bool, adapt);
        QFETCH(int, entry1);
        QFETCH(int, entry3);
        QFETCH(QString, ticks);
        auto* combo = View->findChild<QComboBox*>("ColourBy");
        QCOMPARE(combo->count(), 7);
        combo->setCurrentIndex(choice);
        View->findChild<QCheckBox*>("Adapt")->setChecked(adapt);
        QCOMPARE(View->Colouring().By, Render::ColourByChoices[std::size_t(choice)]);
        QCOMPARE(View->Colouring().Adapt, adapt);
        // Colouring by kind has no range to adapt, so the box is off for row 0.
        QCOMPARE(View->findChild<QCheckBox*>("Adapt")->isEnabled(), choice != 0);
        // Six steps give eight times the fit, or MaxZoom if that is less, so that the pixel read
        // at a cell's centre lies well inside the flitter's disc.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(View->DrawingArea(), '+');
        // So far zoomed in, the flitter may lie outside the area. Following it brings it to the
        // middle, where its pixel can be read.
        View->Select(0);
        View->SetFollow(true);
        const QImage& picture = Drawn(*View);
        const auto colourAt = [&](int slot) {
            // A cell's centre, in device pixels.
            const Flitters::TFlitter& f = World.Population[std::size_t(slot)];
            const QPoint at = CellCentre(*View, f.X, f.Y) * picture.devicePixelRatio();
            return QColor(picture.pixel(at));
        };
        // By kind the colour depends on age: red up to 5, yellow above. Otherwise it is looked up
        // in the colour map.
        const auto expected = [&](int entry, const Flitters::TFlitter& f) {
            if (entry < 0)
                return QColor(f.Age <= 5 ? Qt::red : Qt::yellow);
            return QColor::fromRgb(Render::ColourMap()[std::size_t(entry)]);
        };
        QCOMPARE(colourAt(0), expected(entry1, World.Population[0]));
        View->Select(2);
        View->SetFollow(true);
        // Needed before the second reading: the picture still shows the view centred on flitter 1.
        // The reference taken above then sees the new drawing.
        Drawn(*View);
        QCOMPARE(colourAt(2), expected(entry3, World.Population[2]));
        // The legend's numbers.
        QStringList shown;
        // Colouring by kind is expected to leave no ticks, which joins to the empty text of its
        // row.
        const Render::TLegend& legend = View->Legend();
        for (const Render::TLegendTick& t : legend.Ticks)
            shown << QString::fromStdString(t.Text);
        QCOMPARE(shown.join(u' '), ticks);
    }

    void drawnAtTheDevicePixelRatio_data()
    {
        QTest::addColumn<int>("ratio");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
    }
    void drawnAtTheDevicePixelRatio()
    {
        QFETCH(int, ratio);
        QScreen* screen = nullptr;
        // The ratio has to match exactly; if several screens have it, the last one is used.
        // Without one the row fails.
        for (QScreen* s : QGuiApplication::screens())
            if (s->devicePixelRatio() == ratio)
                screen = s;
        QVERIFY2(
            screen, "no screen with that ratio: run with QT_QPA_PLATFORM=offscreen:configfile=");
        // The window changes screens while hidden and is shown again inside the new one, so it has
        // to be waited for once more before drawing.
        View->hide();
        View->setScreen(screen);
        View->move(screen->geometry().topLeft() + QPoint(20, 20));
        View->show();
        QVERIFY(QTest::qWaitForWindowExposed(View.get()));
        QWidget* area = View->DrawingArea();
        const QImage& picture = Drawn(*View);
        QCOMPARE(picture.devicePixelRatio(), qreal(ratio));
        // The picture is measured in device pixels: an area of 600 by 400 at ratio 2 needs 1200 by
        // 800.
        QCOMPARE(picture.size(), area->size() * ratio);
        // A flitter's disc is as many device pixels across as its cell.
        const Flitters::TFlitter& f = World.Population[0];
        const Render::TView v = View->View();
        // The row of device pixels through the middle of the flitter's cell, where its disc is
        // widest.
        const int row = int(std::floor(v.PictureY(f.Y + 0.5) * ratio));
        int across = 0;
        // Counts pure yellow over the whole row, so the test needs a flitter older than 5 here and
        // no other yellow one in the same row. Blended edge pixels are not counted, which the
        // tolerance of one pixel below allows for.
        for (int x = 0; x < picture.width(); ++x)
            across += picture.pixel(x, row) == qRgb(255, 255, 0);
        const double cell = v.Scale * ratio;
        QVERIFY2(std::abs(across - cell) <= 1.0,
            qPrintable(QStringLiteral("%1 of %2").arg(across).arg(cell)));
    }

    void onlyLooks()
    {
        // Everything the window offers, and the world is as it was, its random source too.
        World.Random.Seed(99);
        // Kept as text right after seeding. A single number drawn by the window would change the
        // world's later steps without showing in any flitter.
        const std::string state = World.Random.State();
        View->ShowWorld(World);
        QWidget* area = View->DrawingArea();
        QTest::keyClick(area, '+');
        Wheel(area, QPointF(50, 50), 240);
        QTest::keyClick(area, Qt::Key_Down);
        QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, CellCentre(*View, 10, 10));
        QTest::keyClick(area, 'f');
        View->findChild<QComboBox*>("ColourBy")->setCurrentIndex(2);
        View->findChild<QCheckBox*>("Adapt")->setChecked(true);
        QTest::mouseMove(area, QPoint(30, 30));
        Drawn(*View);
        QTest::keyClick(area, '0');
        // A second SmallWorld stands for the state before, so the comparison needs SmallWorld to
        // build the same world at each call.
        const Flitters::TWorld fresh = SmallWorld();
        QCOMPARE(World.Random.State(), state);
        for (std::size_t i = 0; i < fresh.Population.size(); ++i) {
            QCOMPARE(World.Population[i].X, fresh.Population[i].X);
            QCOMPARE(World.Population[i].Health, fresh.Population[i].Health);
            QCOMPARE(World.Population[i].Age, fresh.Population[i].Age);
        }
        QCOMPARE(World.StepCount, fresh.StepCount);
    }

    void aSmallerWorldDropsTheSelection()
    {
        // Slot 2 is not there in the world shown next, so a selection kept by index would point
        // past its population.
        View->Select(2);
        Flitters::TWorld small(1, 1);
        small.FieldWidth = 5;
        small.FieldHeight = 4;
        View->ShowWorld(small);
        QCOMPARE(View->Selected(), std::nullopt);
        // A new garden is fitted.
        QCOMPARE(View->Zoom(), View->FitZoom());
        // The window keeps the address of the world it shows, so it has to let go of this local
        // one before the test returns.
        View->ForgetWorld();
        QCOMPARE(View->StatusText(), QStringLiteral("No world"));
        // Nothing is checked afterwards: the point is that painting works with no world to read.
        Drawn(*View);
    }

private:
    // Declared before View so that it is destroyed after it, since the window refers to this
    // object and holds no copy.
    Flitters::TWorld World;
    std::unique_ptr<TfrmWorldView> View;
};

// Supplies main with a QApplication. The moc file is included below because the class with
// Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestWorldView)
#include "tst_WorldView.moc"
