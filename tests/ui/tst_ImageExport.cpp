// Export Image of the World View: the pictures written as PNG and SVG read back and checked
// pixel by pixel against a hand-made world, the legend beside the garden, the whole garden's
// size and its limit, and the messages for a file that cannot be written.
#include "WorldView.h"

#include "../ScratchDir.h"

#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QXmlStreamReader>

#include <fstream>

namespace {

// A 6 x 4 garden: a grown flitter on (1, 1), a young one on (4, 0), food on (3, 2).
Flitters::TWorld TinyWorld()
{
    Flitters::TWorld w(2, 1);
    w.FieldWidth = 6;
    w.FieldHeight = 4;
    w.Population[0] = { 1, 1, 150, 9, 0.5, 0.5, 0.5 };
    w.Population[1] = { 4, 0, -25, 2, 0.5, 0.5, 0.5 };
    w.Food[0] = { 3, 2, 20 };
    w.StepCount = 3;
    w.Elapsed = 3;
    return w;
}

// What an SVG file holds: its embedded images and the texts of its text elements.
struct TSvg {
    QList<QImage> Images;
    QList<QSize> ImageSizes;
    QStringList Texts;
    QSize Size;
};

TSvg ReadSvg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    TSvg svg;
    QXmlStreamReader xml(&file);
    const auto number = [](const QXmlStreamAttributes& a, const char* name) {
        return a.value(QString::fromLatin1(name)).toInt();
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"svg") {
            const QStringList box = a.value(QStringLiteral("viewBox")).toString().split(u' ');
            if (box.size() == 4)
                svg.Size = { box[2].toInt(), box[3].toInt() };
        } else if (xml.name() == u"image") {
            const QString href = a.value(QStringLiteral("xlink:href")).toString();
            const QString prefix = QStringLiteral("data:image/png;base64,");
            QImage image;
            if (href.startsWith(prefix))
                image.loadFromData(QByteArray::fromBase64(href.mid(prefix.size()).toLatin1()));
            svg.Images << image;
            svg.ImageSizes << QSize(number(a, "width"), number(a, "height"));
        } else if (xml.name() == u"text") {
            svg.Texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        }
    }
    if (xml.hasError())
        svg.Texts << QStringLiteral("XML error: ") + xml.errorString();
    return svg;
}

QString Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return QString::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

constexpr QRgb Black = 0xff000000;
constexpr QRgb Yellow = 0xffffff00;
constexpr QRgb Red = 0xffff0000;
constexpr QRgb Green = 0xff008000;
constexpr QRgb White = 0xffffffff;

} // namespace

class TestImageExport : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        World = TinyWorld();
        View = std::make_unique<TfrmWorldView>();
        View->resize(900, 600);
        View->show();
        QVERIFY(QTest::qWaitForWindowExposed(View.get()));
        View->ShowWorld(World);
    }
    void cleanup() { View.reset(); }

    // The whole garden at one pixel per cell, in both formats: each cell's pixel by hand, the
    // legend on white to the right, and white below the garden down to the legend's height.
    void wholeGardenPixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PNG") << "garden.png";
        QTest::newRow("SVG") << "garden.svg";
        QTest::newRow("suffix in capitals") << "GARDEN.PNG";
    }
    void wholeGardenPixels()
    {
        QFETCH(QString, name);
        const TScratchDir dir;
        const QString path = QString::fromStdString(dir / name.toStdString());
        QCOMPARE(View->ExportImage({ path, ImageExport::TExtent::Garden }), QString());
        QImage garden;
        if (name.endsWith(u"svg")) {
            const TSvg svg = ReadSvg(path);
            QCOMPARE(svg.Size, QSize(156, 220));
            QCOMPARE(svg.Images.size(), 1);
            QCOMPARE(svg.ImageSizes.front(), QSize(6, 4));
            garden = svg.Images.front();
            // The legend of Kind, in text.
            for (const char* text : { "Kind", "Flitter aged 5 or less", "Flitter", "Food" })
                QVERIFY2(svg.Texts.contains(QString::fromLatin1(text)), text);
        } else {
            const QImage picture(path);
            QCOMPARE(picture.size(), QSize(156, 220));
            garden = picture.copy(0, 0, 6, 4);
            QCOMPARE(picture.pixel(3, 100), White); // below the garden
            QCOMPARE(picture.pixel(150, 210), White); // the legend's paper
            // The legend's swatches, young red over grown yellow over food green, in a column
            // beside the garden.
            QList<QRgb> swatches;
            for (int y = 0; y < 220; ++y) {
                const QRgb p = picture.pixel(6 + 10, y);
                if ((p == Red || p == Yellow || p == Green) && !swatches.contains(p))
                    swatches << p;
            }
            QCOMPARE(swatches, (QList<QRgb> { Red, Yellow, Green }));
        }
        QCOMPARE(garden.size(), QSize(6, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                QRgb expected = Black;
                if (x == 1 && y == 1)
                    expected = Yellow;
                else if (x == 4 && y == 0)
                    expected = Red;
                else if (x == 3 && y == 2)
                    expected = Green;
                QVERIFY2(garden.pixel(x, y) == expected, qPrintable(QStringLiteral("%1,%2: %3")
                                                              .arg(x)
                                                              .arg(y)
                                                              .arg(garden.pixel(x, y), 0, 16)));
            }
        // Nothing beside the file, no temporary left.
        QCOMPARE(dir.Names().size(), std::size_t(1));
    }

    // A value colouring's legend: its bar and the fixed health scale's round numbers, read
    // from the SVG's texts; the PNG shows the bar's high end (yellow) beside the top number.
    void valueLegend()
    {
        View->SetColouring({ Render::TColourBy::Health, false });
        const TScratchDir dir;
        const QString svgPath = QString::fromStdString(dir / "health.svg");
        QCOMPARE(View->ExportImage({ svgPath, ImageExport::TExtent::Garden }), QString());
        const TSvg svg = ReadSvg(svgPath);
        for (const char* text : { "Health", "-25", "0", "50", "100", "150", "Food" })
            QVERIFY2(svg.Texts.contains(QString::fromLatin1(text)), text);
        const QString pngPath = QString::fromStdString(dir / "health.png");
        QCOMPARE(View->ExportImage({ pngPath, ImageExport::TExtent::Garden }), QString());
        const QImage picture(pngPath);
        // The bar runs down the legend's left edge, 4 pixels in: its top is the map's bright
        // yellow end, its foot the dark violet one.
        const QColor top = picture.pixelColor(6 + 10, 40);
        QVERIFY2(top.red() > 200 && top.green() > 200 && top.blue() < 100,
            qPrintable(top.name()));
        const QColor foot = picture.pixelColor(6 + 10, 150);
        QVERIFY2(foot.lightness() < top.lightness(), qPrintable(foot.name()));
    }

    // The view as shown: the drawing area's size in device pixels, cells where the view puts
    // them, and the ring around the selected flitter.
    void viewAsShown()
    {
        View->Select(0);
        const TScratchDir dir;
        const QString path = QString::fromStdString(dir / "view.png");
        QCOMPARE(View->ExportImage({ path, ImageExport::TExtent::View }), QString());
        const QImage picture(path);
        const QWidget* area = View->DrawingArea();
        const qreal ratio = area->devicePixelRatioF();
        const QSize device(qRound(area->width() * ratio), qRound(area->height() * ratio));
        QCOMPARE(picture.size(), QSize(device.width() + 150, std::max(device.height(), 220)));
        const Render::TView v = View->View();
        const auto at = [&](double gx, double gy) {
            return picture.pixel(int(v.PictureX(gx) * ratio), int(v.PictureY(gy) * ratio));
        };
        QCOMPARE(at(1.5, 1.5), Yellow);
        QCOMPARE(at(4.5, 0.5), Red);
        QCOMPARE(at(3.5, 2.5), Green);
        QCOMPARE(at(0.5, 3.5), Black);
        // The ring: white, a little beyond the flitter's cell to its right.
        const double ringX = 1.5 + (v.Scale * 0.5 + 3.0) / v.Scale;
        QCOMPARE(at(ringX, 1.5), White);
    }

    // Gardens at the limit of a whole-garden picture and beyond it.
    void wholeGardenSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size"); // empty: refused
        QTest::newRow("wider than the legend is tall") << 1234 << 567 << QSize(1384, 567);
        QTest::newRow("10000 wide") << 10000 << 3 << QSize(10150, 220);
        QTest::newRow("10000 tall") << 3 << 10000 << QSize(153, 10000);
        QTest::newRow("10001 wide") << 10001 << 5 << QSize();
        QTest::newRow("10001 tall") << 5 << 10001 << QSize();
    }
    void wholeGardenSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, size);
        World.FieldWidth = width;
        World.FieldHeight = height;
        View->ShowWorld(World);
        const TScratchDir dir;
        const QString path = QString::fromStdString(dir / "big.png");
        const QString message = View->ExportImage({ path, ImageExport::TExtent::Garden });
        if (size.isEmpty()) {
            QVERIFY2(message.contains(QStringLiteral("larger than a picture of the whole garden")),
                qPrintable(message));
            QVERIFY(dir.Names().empty());
            return;
        }
        QCOMPARE(message, QString());
        const QImage picture(path);
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.pixel(1, 1), Yellow);
    }

    // Files that cannot be written: a message naming the file and why, and whatever lay under
    // the name before is left as it was.
    void unwritable_data()
    {
        QTest::addColumn<QString>("name"); // in the scratch folder
        QTest::addColumn<QString>("why");
        QTest::newRow("missing folder") << "no/such/folder/a.png" << "No such file or directory";
        QTest::newRow("a folder") << "folder.png" << "that is a folder";
        QTest::newRow("another suffix") << "picture.jpg" << "the name must end in .png or .svg";
        QTest::newRow("no suffix") << "picture" << "the name must end in .png or .svg";
        QTest::newRow("folder is a file") << "old.png/a.svg" << "Not a directory";
    }
    void unwritable()
    {
        QFETCH(QString, name);
        QFETCH(QString, why);
        const TScratchDir dir;
        std::filesystem::create_directory(dir / "folder.png");
        const std::string old = dir.Write("old.png", "kept");
        const QString path = QString::fromStdString(dir / name.toStdString());
        const QString message = View->ExportImage({ path, ImageExport::TExtent::View });
        QVERIFY2(message.startsWith(QStringLiteral("Cannot export the image to %1: ").arg(path)),
            qPrintable(message));
        QVERIFY2(message.contains(why, Qt::CaseInsensitive), qPrintable(message));
        QCOMPARE(dir.Names(), (std::set<std::string> { "folder.png", "old.png" }));
        QCOMPARE(Bytes(old), QStringLiteral("kept"));
        QVERIFY(std::filesystem::is_empty(dir / "folder.png"));
    }

    // The menu entry and its shortcut go through the chooser: a choice is written, a refusal
    // shown in a message, a cancel does nothing.
    void entryUsesTheChooser()
    {
        const TScratchDir dir;
        auto* entry = View->findChild<QAction*>(QStringLiteral("mniExportImage"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("&Export Image..."));
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        std::optional<ImageExport::TChoice> choice;
        int asked = 0;
        View->SetExportChooser([&](QWidget* parent) {
            ++asked;
            return parent == View.get() ? choice : std::nullopt;
        });
        entry->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(dir.Names().empty());
        QVERIFY(!View->findChild<QMessageBox*>());

        choice = ImageExport::TChoice {
            QString::fromStdString(dir / "shot.svg"), ImageExport::TExtent::View
        };
        QTest::keyClick(View.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(asked, 2);
        QCOMPARE(dir.Names(), (std::set<std::string> { "shot.svg" }));
        QVERIFY(!View->findChild<QMessageBox*>());

        choice = ImageExport::TChoice {
            QString::fromStdString(dir / "none/shot.png"), ImageExport::TExtent::Garden
        };
        entry->trigger();
        auto* box = View->findChild<QMessageBox*>(QStringLiteral("WorldViewMessage"));
        QVERIFY(box);
        QVERIFY2(box->text().contains(QStringLiteral("Cannot export the image to ")),
            qPrintable(box->text()));
        box->close();
    }

    // Without a world there is nothing to picture.
    void noWorld()
    {
        View->ForgetWorld();
        const TScratchDir dir;
        const QString message = View->ExportImage(
            { QString::fromStdString(dir / "none.png"), ImageExport::TExtent::View });
        QVERIFY2(message.contains(QStringLiteral("no world")), qPrintable(message));
        QVERIFY(dir.Names().empty());
    }

private:
    Flitters::TWorld World;
    std::unique_ptr<TfrmWorldView> View;
};

QTEST_MAIN(TestImageExport)
#include "tst_ImageExport.moc"
