/*
 * Shows a world it does not own in a window, with zoom, pan, selection, a legend, image export and
 * video recording. New states enter through ShowWorld, which keeps a pointer to the world, marks
 * the canvas's snapshot stale, tracks the selected slot, refreshes the texts and may record a
 * frame. The canvas paints from that snapshot with the scale held by the legend, so picture and
 * legend agree, and its input handlers call back into the window. The world has to stay alive
 * while it is shown; ForgetWorld lets go of it.
 */
#include "WorldView.h"

#include "Legend.h"
#include "LegendPainter.h"
#include "MediaError.h"
#include "Program.h"
#include "Renderer.h"
#include "Video.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Each zoom step multiplies or divides the pixels per cell by this; a wheel notch is one step.
constexpr double ZoomStep = 1.41421356237309504880;
// Qt gives wheel angles in eighths of a degree, so 120 is the 15 degrees of a common wheel's
// notch.
constexpr int WheelNotch = 120;
// Arrow keys move the view by this share of the drawing area.
constexpr double PanShare = 0.1;
// A press that moves less than this many pixels before its release is a click.
constexpr int ClickSlack = 3;
// A click selects the nearest flitter within this many logical pixels (or its own cell).
constexpr double PickRadius = 6.0;
const QColor RingColour(255, 255, 255);

// Formats a number as the legend does, so the zoom in the status bar reads in the same style as
// the scale.
QString Number(double v)
{
    return QString::fromStdString(Render::LegendNumber(v));
}

// The individual in a slot; for a world whose slots are not numbered yet (resized by hand),
// the one its next step will number it as.
Flitters::TIndividual IndividualIn(const Flitters::TWorld& world, std::size_t slot)
{
    // The sizes differ when slots were added or removed without numbering them; indexing
    // Individuals by slot could then run past its end.
    return world.Individuals.size() == world.Population.size()
        ? world.Individuals[slot]
        : Flitters::NumberedIndividual(world, slot);
}

} // namespace

// The drawing area: draws the view of the world with the renderer at the screen's device
// pixel ratio, rings the selected flitter, and turns wheel, drag, click and keys into zoom,
// pan and selection on its window.
class TWorldCanvas : public QWidget {
public:
    // Created with the window as parent, then moved under the central widget by the window's
    // constructor; Owner keeps the link to the window regardless of the widget's parent.
    explicit TWorldCanvas(TfrmWorldView& owner) : QWidget(&owner), Owner(owner)
    {
        setObjectName(QStringLiteral("WorldCanvas"));
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt sends move events only while a button is down, and the status bar
        // could not name the cell under a hovering pointer.
        setMouseTracking(true);
        // paintEvent covers the whole area with Frame, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(160, 120);
    }

    QSize sizeHint() const override { return { 640, 480 }; }

    // Logical pixels: origin in cells and pixels per cell.
    Render::TView View;
    // The shown world's slots as the frames need them, taken again at the first frame after
    // the world or the colouring changed.
    Render::TSnapshot Shot;
    // Set by ShowWorld, ForgetWorld and SetColouring, and cleared by Fresh. Code that changes the
    // world or the colours without setting it would leave old slots in the picture and in the
    // status text.
    bool ShotStale = true;
    // The snapshot of the shown world, taken again first if stale (none without a world).
    const Render::TSnapshot* Fresh();
    // The view is the fitted one and follows the window's size.
    bool Fitted = true;
    // The last painted picture, kept between paints so that it is allocated again only when the
    // size or pixel ratio changes. The ring is not part of it.
    QImage Frame;
    // Where the pointer is, in logical pixels; empty once it has left the canvas, which drops the
    // cell from the status text.
    std::optional<QPointF> Pointer;

    // The view drawn into an image of the device pixel ratio it has.
    void DrawView(QImage& image);
    // The ring around the selected flitter, in logical pixels.
    void PaintRing(QPainter& painter) const;
    // The view as shown, ring and all, in an image of device pixels (ratio 1).
    QImage Shown(QSize device);
    // The drawing area's size in device pixels.
    QSize DeviceSize() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TfrmWorldView& Owner;
    Render::TRenderer Renderer;
    // Holds the position of a left press until its release, and so also tells whether a press
    // began on this canvas.
    std::optional<QPointF> PressedAt;
    QPointF LastDrag;
    // Set once a press has moved past ClickSlack and kept until the release, so a drag that
    // returns to its start does not count as a click.
    bool Dragging = false;
};

// The colour bar legend: the title, the map's bar with the scale's numbers beside it (high at
// the top), and swatches for what the map does not show.
class TLegendBar : public QWidget {
public:
    explicit TLegendBar(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Legend"));
        setMinimumSize(LegendPainter::MinWidth, LegendPainter::MinHeight);
    }
    void SetLegend(Render::TLegend legend)
    {
        Legend = std::move(legend);
        update();
    }
    // The renderer takes its scale from this legend too, so replacing the legend changes the
    // colours of the next snapshot.
    const Render::TLegend& Shown() const { return Legend; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        LegendPainter::Paint(painter, rect(), Legend, palette().color(QPalette::WindowText),
            palette().color(QPalette::Window));
    }

private:
    Render::TLegend Legend;
};

// The window's widgets and its selection and recording state. The raw pointers are to objects with
// Qt parents, which delete them; the video belongs to this struct.
struct TfrmWorldView::TControls {
    QComboBox* ColourBy = nullptr;
    QCheckBox* Adapt = nullptr;
    QAction* Follow = nullptr;
    TLegendBar* Legend = nullptr;
    QLabel* Panel = nullptr;
    QLabel* Parameters = nullptr;
    QLabel* Status = nullptr;
    // The selected flitter as last shown: its id (its slot then holds another when that
    // changes), and the step its slot was found to hold another.
    std::uint64_t SelectedId = 0;
    std::optional<std::int32_t> ReplacedAt;

    QAction* Record = nullptr;
    QLabel* RecordingDot = nullptr;
    // The program as found by the last UpdateRecordEntry; empty means that recording cannot start.
    std::optional<std::string> Ffmpeg;
    // The recording: its video, the step its last frame or skipped step showed, the steps
    // since its last frame, and the frame drawn for it.
    std::unique_ptr<Media::TVideo> Video;
    int Every = 1;
    std::optional<std::uint64_t> LastElapsed;
    // Counts shown worlds with a new Elapsed since the last recorded frame; RecordFrame sets it
    // back to 0.
    int Skipped = 0;
    Render::TFrame VideoFrame;
};

TfrmWorldView::TfrmWorldView(QWidget* parent)
    : QMainWindow(parent), Controls(std::make_unique<TControls>())
{
    setObjectName(QStringLiteral("frmWorldView"));
    setWindowTitle(QStringLiteral("World View \u2014 ALife Flitters"));
    // Its own top-level window even when the main window is its parent.
    setWindowFlag(Qt::Window);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    Canvas = new TWorldCanvas(*this);
    Canvas->setParent(central);
    layout->addWidget(Canvas, 1);

    auto* side = new QVBoxLayout;
    Controls->Legend = new TLegendBar(central);
    side->addWidget(Controls->Legend);
    Controls->Panel = new QLabel(central);
    Controls->Panel->setObjectName(QStringLiteral("SelectedPanel"));
    Controls->Panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Controls->Panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Controls->Panel->setMinimumWidth(190);
    Controls->Panel->setWordWrap(true);
    side->addWidget(Controls->Panel, 1);
    Controls->Parameters = new QLabel(central);
    Controls->Parameters->setObjectName(QStringLiteral("Parameters"));
    side->addWidget(Controls->Parameters);
    layout->addLayout(side);
    setCentralWidget(central);

    auto* tools = addToolBar(QStringLiteral("View"));
    tools->setObjectName(QStringLiteral("WorldViewTools"));
    tools->setMovable(false);
    tools->addWidget(new QLabel(QStringLiteral("Colour by "), tools));
    Controls->ColourBy = new QComboBox(tools);
    Controls->ColourBy->setObjectName(QStringLiteral("ColourBy"));
    // Takes focus on a click but not by Tab, so that keyboard focus is less easily drawn away from
    // the canvas and its arrow keys.
    Controls->ColourBy->setFocusPolicy(Qt::ClickFocus);
    // Each item carries its enum value as data, so SetColouring and the combo's handler find a
    // choice by value and do not depend on the order of the list.
    for (const Render::TColourBy by : Render::ColourByChoices)
        Controls->ColourBy->addItem(QString::fromUtf8(Render::ColourByName(by).data(),
                                        qsizetype(Render::ColourByName(by).size())),
            int(by));
    tools->addWidget(Controls->ColourBy);
    Controls->Adapt = new QCheckBox(QStringLiteral("Adapt to the world"), tools);
    Controls->Adapt->setObjectName(QStringLiteral("Adapt"));
    Controls->Adapt->setFocusPolicy(Qt::ClickFocus);
    tools->addWidget(Controls->Adapt);
    tools->addSeparator();

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exportImage = file->addAction(QStringLiteral("&Export Image..."));
    exportImage->setObjectName(QStringLiteral("mniExportImage"));
    exportImage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(exportImage, &QAction::triggered, this, &TfrmWorldView::mniExportImageClick);
    Controls->Record = file->addAction(QStringLiteral("&Record..."));
    Controls->Record->setObjectName(QStringLiteral("mniRecord"));
    Controls->Record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(Controls->Record, &QAction::triggered, this, &TfrmWorldView::mniRecordClick);
    // Looks for ffmpeg again whenever the menu opens, so a program installed while the window is
    // up becomes usable without a restart.
    connect(file, &QMenu::aboutToShow, this, &TfrmWorldView::UpdateRecordEntry);
    file->addSeparator();
    QAction* closeWindow = file->addAction(QStringLiteral("&Close"));
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    const auto addEntry = [&](const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = view->addAction(text);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QAction* fit = addEntry(
        QStringLiteral("Zoom to &Fit"), QKeySequence(Qt::Key_0), [this] { ZoomToFit(); });
    QAction* in
        = addEntry(QStringLiteral("Zoom &In"), QKeySequence(Qt::Key_Plus), [this] { ZoomIn(); });
    // + without Shift, on keyboards that have it on the = key.
    auto* inAgain = new QAction(this);
    inAgain->setShortcut(QKeySequence(Qt::Key_Equal));
    connect(inAgain, &QAction::triggered, this, [this] { ZoomIn(); });
    // This action is in no menu or toolbar, so it has to be added to the window itself for its
    // shortcut to work.
    QWidget::addAction(inAgain);
    QAction* out
        = addEntry(QStringLiteral("Zoom &Out"), QKeySequence(Qt::Key_Minus), [this] { ZoomOut(); });
    view->addSeparator();
    // The lambda reads Controls->Follow when it is triggered, long after the assignment. Qt flips
    // a checkable action before it emits triggered, so isChecked is already the state the user
    // asked for.
    Controls->Follow = addEntry(QStringLiteral("F&ollow"), QKeySequence(Qt::Key_F),
        [this] { SetFollow(Controls->Follow->isChecked()); });
    Controls->Follow->setCheckable(true);
    Controls->Follow->setObjectName(QStringLiteral("Follow"));
    tools->addAction(fit);
    tools->addAction(in);
    tools->addAction(out);
    tools->addAction(Controls->Follow);

    Controls->Status = new QLabel(statusBar());
    Controls->Status->setObjectName(QStringLiteral("WorldViewStatus"));
    statusBar()->addPermanentWidget(Controls->Status, 1);
    Controls->RecordingDot = new QLabel(statusBar());
    Controls->RecordingDot->setObjectName(QStringLiteral("RecordingDot"));
    Controls->RecordingDot->setStyleSheet(QStringLiteral("color: #e00000"));
    Controls->RecordingDot->hide();
    statusBar()->addPermanentWidget(Controls->RecordingDot);

    // Connected after the combo box has been filled: adding the first item changes the current
    // index, which would otherwise call SetColouring in the middle of construction.
    connect(Controls->ColourBy, &QComboBox::currentIndexChanged, this, [this] {
        SetColouring({ Render::TColourBy(Controls->ColourBy->currentData().toInt()),
            Controls->Adapt->isChecked() });
    });
    connect(Controls->Adapt, &QCheckBox::toggled, this, [this](bool on) {
        SetColouring({ FColouring.By, on });
    });

    resize(900, 620);
    UpdateRecordEntry();
    // Puts the initial colouring into the controls, whose handlers stay quiet meanwhile, and makes
    // the first legend.
    SetColouring(FColouring);
    UpdateTexts();
    Canvas->setFocus();
}

// Finishes a running recording while Controls still exists. The message is dropped, since a window
// being destroyed cannot show it.
TfrmWorldView::~TfrmWorldView()
{
    StopRecording();
}

QWidget* TfrmWorldView::DrawingArea() const
{
    return Canvas;
}

const Render::TLegend& TfrmWorldView::Legend() const
{
    return Controls->Legend->Shown();
}

// Returns the frame of the last paint, without the selection ring; it is a null image before the
// first paint.
const QImage& TfrmWorldView::Picture() const
{
    return Canvas->Frame;
}

namespace {

// The file dialog of Export Image: a filter for each format and extent, the suffix added
// where the name has none.
std::optional<ImageExport::TChoice> ChooseExport(QWidget* parent)
{
    struct TFilter {
        QString Text;
        QString Suffix;
        ImageExport::TExtent Extent;
    };
    const TFilter filters[] = {
        { QStringLiteral("PNG image of the view (*.png)"), QStringLiteral("png"),
            ImageExport::TExtent::View },
        { QStringLiteral("PNG image of the whole garden (*.png)"), QStringLiteral("png"),
            ImageExport::TExtent::Garden },
        { QStringLiteral("SVG image of the view (*.svg)"), QStringLiteral("svg"),
            ImageExport::TExtent::View },
        { QStringLiteral("SVG image of the whole garden (*.svg)"), QStringLiteral("svg"),
            ImageExport::TExtent::Garden },
    };
    QStringList texts;
    for (const TFilter& f : filters)
        texts << f.Text;
    // Passed to the dialog as the filter to start with, and overwritten with the one the user
    // picked.
    QString chosen = texts.front();
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Image"),
        QStringLiteral("world.png"), texts.join(QStringLiteral(";;")), &chosen);
    if (path.isEmpty())
        return std::nullopt;
    // indexOf gives -1 for a filter text that is not in the list; max turns that into 0, the PNG
    // of the view.
    const TFilter& filter = filters[std::max<qsizetype>(0, texts.indexOf(chosen))];
    // A recognised suffix in the name wins over the filter's, while the extent still comes from
    // the filter: "garden" with the last filter becomes garden.svg and exports the whole garden.
    if (!ImageExport::FormatOf(path))
        path += u'.' + filter.Suffix;
    return ImageExport::TChoice { path, filter.Extent };
}

} // namespace

void TfrmWorldView::SetExportChooser(TExportChooser chooser)
{
    ExportChooser = std::move(chooser);
}

// Uses the injected chooser if one is set, else the file dialog; no choice means the user
// cancelled, and nothing is said.
void TfrmWorldView::mniExportImageClick()
{
    const std::optional<ImageExport::TChoice> choice
        = ExportChooser ? ExportChooser(this) : ChooseExport(this);
    if (!choice)
        return;
    const QString message = ExportImage(*choice);
    if (!message.isEmpty())
        Complain(QStringLiteral("Export Image"), message);
}

void TfrmWorldView::Complain(const QString& title, const QString& message)
{
    // Modal to the window only: the world goes on behind the message.
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("WorldViewMessage"));
    // open returns at once and nobody keeps the pointer, so the box has to delete itself when it
    // is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Gives the view as shown, ring included, or the whole garden at one pixel per cell without a
// ring. A null image stands for no world, a garden side above MaxGardenSide, or too little memory;
// ExportImage rules out the first two beforehand so that it can name the third.
QImage TfrmWorldView::GardenPicture(ImageExport::TExtent extent)
{
    if (!FWorld)
        return {};
    if (extent == ImageExport::TExtent::View)
        return Canvas->Shown(Canvas->DeviceSize());
    if (FWorld->FieldWidth > ImageExport::MaxGardenSide
        || FWorld->FieldHeight > ImageExport::MaxGardenSide)
        return {};
    QImage image(FWorld->FieldWidth, FWorld->FieldHeight, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // A renderer of its own draws straight from the world, which leaves the canvas's renderer and
    // snapshot untouched.
    Render::TRenderer renderer;
    // Origin 0, 0 and scale 1 map cell (x, y) to pixel (x, y). The last argument is the row stride
    // in pixels, so the image's bytes per line are divided by the pixel size.
    renderer.Draw(*FWorld, Render::TView { 0.0, 0.0, 1.0 }, FColouring, Legend().Scale,
        { reinterpret_cast<Render::TPixel*>(image.bits()), image.width(), image.height(),
            image.bytesPerLine() / qsizetype(sizeof(Render::TPixel)) });
    return image;
}

// Returns the reason for a refusal, or what Write returns; the caller takes an empty string as
// success.
QString TfrmWorldView::ExportImage(const ImageExport::TChoice& choice)
{
    if (!FWorld)
        return QStringLiteral("There is no world to export: start one with New first.");
    if (choice.Extent == ImageExport::TExtent::Garden
        && (FWorld->FieldWidth > ImageExport::MaxGardenSide
            || FWorld->FieldHeight > ImageExport::MaxGardenSide))
        return QStringLiteral("The garden of %1 x %2 cells is larger than a picture of the "
                              "whole garden can be (%3 x %3 pixels).")
            .arg(FWorld->FieldWidth)
            .arg(FWorld->FieldHeight)
            .arg(ImageExport::MaxGardenSide);
    const QImage garden = GardenPicture(choice.Extent);
    if (garden.isNull())
        return QStringLiteral("There is not enough memory for the picture.");
    return ImageExport::Write(choice.Path, garden, Legend(), font());
}

void TfrmWorldView::SetRecordChooser(TRecordChooser chooser)
{
    RecordChooser = std::move(chooser);
}

bool TfrmWorldView::CanRecord() const
{
    return Controls->Ffmpeg.has_value();
}

// Sets the menu entry from the recording state, so it has to run after Video is set or reset.
// While a recording runs it returns early and keeps the program found earlier; otherwise it
// searches anew.
void TfrmWorldView::UpdateRecordEntry()
{
    if (Controls->Video) {
        Controls->Record->setText(QStringLiteral("Stop &Recording"));
        Controls->Record->setEnabled(true);
        return;
    }
    Controls->Ffmpeg = Media::FindProgram("ffmpeg");
    Controls->Record->setEnabled(Controls->Ffmpeg.has_value());
    Controls->Record->setText(Controls->Ffmpeg
            ? QStringLiteral("&Record...")
            : QStringLiteral("&Record... (needs the ffmpeg program)"));
}

// One entry both starts and stops: with a video running, the click finishes it and asks nothing.
void TfrmWorldView::mniRecordClick()
{
    if (Controls->Video) {
        const QString message = StopRecording();
        if (!message.isEmpty())
            Complain(QStringLiteral("Record"), message);
        return;
    }
    // The dialog lives inside the lambda, so its choice is copied out before it is destroyed.
    // Cancel gives an empty optional.
    const std::optional<TRecordChoice> choice = RecordChooser ? RecordChooser(this) : [this] {
        TRecordDialog dialog(this);
        return dialog.exec() == QDialog::Accepted ? std::optional(dialog.Choice())
                                                  : std::nullopt;
    }();
    if (!choice)
        return;
    const QString message = StartRecording(*choice);
    if (!message.isEmpty())
        Complain(QStringLiteral("Record"), message);
}

namespace {

// Makes an error text fit for a message box: "disk full" becomes "Disk full.". An empty text
// becomes a lone full stop, so the result is not empty and callers still see a failure.
QString Sentence(const std::string& text)
{
    QString s = QString::fromStdString(text);
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    if (!s.endsWith(u'.'))
        s += u'.';
    return s;
}

} // namespace

// Returns why a recording could not start, or an empty string once it has. The conditions are
// tested here as well as in the menu and dialog, because a choice can also come from an injected
// chooser or a direct call.
QString TfrmWorldView::StartRecording(const TRecordChoice& choice)
{
    if (Controls->Video)
        return QStringLiteral("A recording is running already: stop it first.");
    // Looks for ffmpeg right before it is used, since the menu's last search may be out of date.
    UpdateRecordEntry();
    if (!Controls->Ffmpeg)
        return QStringLiteral("Recording a video needs the ffmpeg program, and there is none "
                              "on PATH.");
    if (choice.Every < 1)
        return QStringLiteral("A frame must be taken every 1 or more steps.");
    // The frame size is settled here for the whole recording; resizing the window later changes
    // what part of the garden the frames show, not their size.
    const QSize device = Canvas->DeviceSize();
    Media::TVideoSettings settings;
    settings.Width = Media::EvenSide(device.width());
    settings.Height = Media::EvenSide(device.height());
    settings.FrameRate = choice.FrameRate;
    // What was recorded up to a failure is worth keeping.
    settings.KeepPartial = true;
    try {
        Controls->Video
            = std::make_unique<Media::TVideo>(choice.Path.toStdString(), settings, *Controls->Ffmpeg);
    } catch (const Media::TMediaError& e) {
        return Sentence(e.what());
    }
    Controls->Every = choice.Every;
    Controls->VideoFrame.Resize(settings.Width, settings.Height);
    // The current step is recorded just below, so it is noted as seen; showing the same step again
    // then neither counts nor adds a frame.
    Controls->LastElapsed = FWorld ? std::optional(FWorld->Elapsed) : std::nullopt;
    Controls->RecordingDot->show();
    // Runs after Video is set, so the entry now turns into Stop Recording.
    UpdateRecordEntry();
    // A failure in this first frame is reported by RecordingFailed in a message box, and an empty
    // string is still returned.
    RecordFrame();
    return {};
}

// Draws the present view and ring into VideoFrame and passes it to the video. The drawing is
// separate from the paint on screen, so a frame does not wait for the window to repaint.
void TfrmWorldView::RecordFrame()
{
    Controls->Skipped = 0;
    Render::TFrame& frame = Controls->VideoFrame;
    const Render::TPixelsRef ref = frame.Ref();
    // The image wraps the frame's own memory without copying, so what is drawn into it lands in
    // the frame given to Add. The frame must not be resized while the image is in use.
    QImage image(reinterpret_cast<uchar*>(ref.Bits), ref.Width, ref.Height,
        qsizetype(ref.Stride) * qsizetype(sizeof(Render::TPixel)), QImage::Format_RGB32);
    // DrawView multiplies the zoom by this ratio, and QPainter scales the ring by it, so both
    // match the screen.
    image.setDevicePixelRatio(Canvas->devicePixelRatioF());
    Canvas->DrawView(image);
    {
        // The inner block ends the painter before Add reads the pixels.
        QPainter painter(&image);
        Canvas->PaintRing(painter);
    }
    try {
        Controls->Video->Add(frame);
    } catch (const Media::TMediaError& e) {
        RecordingFailed(Sentence(e.what()));
        // RecordingFailed has reset Video by now, so the frame count below must not be reached.
        return;
    }
    Controls->RecordingDot->setText(
        QStringLiteral("\u25cf Recording, %1 frames").arg(Controls->Video->Frames()));
}

void TfrmWorldView::RecordingFailed(const QString& message)
{
    // Finish tidies up and says what broke the video off; the first word stands.
    const QString finished = StopRecording();
    Complain(QStringLiteral("Record"), finished.isEmpty() ? message : finished);
}

// Finishes the video and returns its error message, or an empty string, also when no recording
// runs; closing and destroying the window can therefore both call it.
QString TfrmWorldView::StopRecording()
{
    if (!Controls->Video)
        return {};
    QString message;
    try {
        Controls->Video->Finish();
    } catch (const Media::TMediaError& e) {
        message = Sentence(e.what());
    }
    // Video is released even if Finish has thrown, so a failed recording does not block the next
    // one. UpdateRecordEntry tests this pointer and has to come after it.
    Controls->Video.reset();
    Controls->RecordingDot->hide();
    UpdateRecordEntry();
    return message;
}

bool TfrmWorldView::Recording() const
{
    return Controls->Video != nullptr;
}

std::uint64_t TfrmWorldView::RecordedFrames() const
{
    return Controls->Video ? Controls->Video->Frames() : 0;
}

QSize TfrmWorldView::RecordingSize() const
{
    return Controls->Video
        ? QSize(Controls->VideoFrame.FrameWidth(), Controls->VideoFrame.FrameHeight())
        : QSize();
}

void TfrmWorldView::closeEvent(QCloseEvent* event)
{
    // Closing the window finishes its recording, so the video is whole.
    const QString message = StopRecording();
    if (!message.isEmpty())
        Complain(QStringLiteral("Record"), message);
    QMainWindow::closeEvent(event);
}

// Takes in a new state of the world. The order matters: the snapshot is marked stale before any
// text looks up cells in it, the selection is checked before slots are indexed, and the view and
// legend are settled before a frame is recorded.
void TfrmWorldView::ShowWorld(const Flitters::TWorld& world)
{
    const bool sameGarden = FWorld && FWorld->FieldWidth == world.FieldWidth
        && FWorld->FieldHeight == world.FieldHeight;
    FWorld = &world;
    Canvas->ShotStale = true;
    // The population may have shrunk; a slot past its end is dropped before TrackSelected and the
    // follow code index with it.
    if (FSelected && *FSelected >= world.Population.size())
        Select(std::nullopt);
    TrackSelected();
    // A garden of another size makes the old view meaningless, so it is fitted again even if the
    // user had zoomed.
    if (!sameGarden || Canvas->Fitted)
        ZoomToFit();
    // Comes after the fitting, so following has the last word on the view. Adding 0.5 aims at the
    // middle of the cell.
    if (FFollow && FSelected) {
        const Flitters::TFlitter& f = world.Population[*FSelected];
        Canvas->View = Render::CentredOn(
            Canvas->View, f.X + 0.5, f.Y + 0.5, Canvas->width(), Canvas->height());
    }
    // Without Adapt, the legend made by SetColouring stays in place.
    if (FColouring.Adapt)
        UpdateLegend();
    UpdateTexts();
    Canvas->update();
    // Showing the same step again adds nothing. With Every at 3, each third world shown with a new
    // Elapsed gives a frame.
    if (Controls->Video && world.Elapsed != Controls->LastElapsed) {
        Controls->LastElapsed = world.Elapsed;
        if (++Controls->Skipped >= Controls->Every)
            RecordFrame();
    }
}

// To be called before the shown world goes away, as FWorld is a plain pointer. Select also clears
// the follow mode and the panel.
void TfrmWorldView::ForgetWorld()
{
    FWorld = nullptr;
    Canvas->ShotStale = true;
    Select(std::nullopt);
    UpdateTexts();
    Canvas->update();
}

// Without a world there is nothing to fit, and the zoom counts as 1 pixel a cell.
double TfrmWorldView::FitZoom() const
{
    if (!FWorld)
        return 1.0;
    return Render::FitView(
        FWorld->FieldWidth, FWorld->FieldHeight, Canvas->width(), Canvas->height())
        .Scale;
}

double TfrmWorldView::Zoom() const
{
    return Canvas->View.Scale;
}

Render::TView TfrmWorldView::View() const
{
    return Canvas->View;
}

void TfrmWorldView::ZoomToFit()
{
    if (FWorld)
        Canvas->View = Render::FitView(
            FWorld->FieldWidth, FWorld->FieldHeight, Canvas->width(), Canvas->height());
    // Set even without a world, so that the first one shown is fitted.
    Canvas->Fitted = true;
    UpdateTexts();
    Canvas->update();
}

namespace {

// The zoom held between the fitted garden and MaxZoom (or the fit, when even that is larger).
double HeldZoom(double zoom, double fit)
{
    // The bounds are sorted because std::clamp needs low not above high. A tiny garden in a large
    // window can have a fit above MaxZoom, and then MaxZoom becomes the lower bound.
    const double low = std::min(fit, TfrmWorldView::MaxZoom);
    const double high = std::max(fit, TfrmWorldView::MaxZoom);
    return std::clamp(zoom, low, high);
}

} // namespace

// Zooms about the middle of the canvas; two steps double the pixels per cell, since the factor is
// the square root of 2.
void TfrmWorldView::ZoomIn()
{
    const QPointF centre(Canvas->width() / 2.0, Canvas->height() / 2.0);
    Canvas->View = Render::ZoomedAt(
        Canvas->View, HeldZoom(Zoom() * ZoomStep, FitZoom()), centre.x(), centre.y());
    Canvas->Fitted = false;
    UpdateTexts();
    Canvas->update();
}

void TfrmWorldView::ZoomOut()
{
    const double zoom = HeldZoom(Zoom() / ZoomStep, FitZoom());
    // On reaching the fit, the view snaps to the fitted one, which also centres the garden again
    // and makes it follow the window's size.
    if (zoom <= FitZoom()) {
        ZoomToFit();
        return;
    }
    Canvas->View
        = Render::ZoomedAt(Canvas->View, zoom, Canvas->width() / 2.0, Canvas->height() / 2.0);
    Canvas->Fitted = false;
    UpdateTexts();
    Canvas->update();
}

void TfrmWorldView::SetColouring(const Render::TColouring& colouring)
{
    FColouring = colouring;
    // Changing the controls emits the signals that lead back here; unblocked, the combo box would
    // call SetColouring again with the old Adapt state before this call had finished.
    const QSignalBlocker comboQuiet(Controls->ColourBy);
    const QSignalBlocker adaptQuiet(Controls->Adapt);
    Controls->ColourBy->setCurrentIndex(Controls->ColourBy->findData(int(colouring.By)));
    Controls->Adapt->setChecked(colouring.Adapt);
    Controls->Adapt->setEnabled(Render::ByValue(colouring.By));
    // The legend comes before the repaint, as the next snapshot takes its scale from it.
    UpdateLegend();
    Canvas->ShotStale = true;
    Canvas->update();
}

// Selects a slot, or clears the selection for none. A slot outside the population counts as none,
// so later code can index with FSelected.
void TfrmWorldView::Select(std::optional<std::size_t> slot)
{
    if (slot && (!FWorld || *slot >= FWorld->Population.size()))
        slot.reset();
    FSelected = slot;
    Controls->ReplacedAt.reset();
    if (FSelected) {
        // Remembered so that TrackSelected can tell when the slot holds a different flitter.
        Controls->SelectedId = IndividualIn(*FWorld, *FSelected).Id;
    } else {
        // There is nothing left to follow; SetFollow also unticks the menu entry.
        SetFollow(false);
    }
    UpdateTexts();
    Canvas->update();
}

void TfrmWorldView::SetFollow(bool on)
{
    // Following needs a selection. Writing the result back to the action unticks it when Follow is
    // clicked with nothing selected, and setChecked emits toggled, not triggered, so this does not
    // call itself.
    FFollow = on && FSelected.has_value();
    Controls->Follow->setChecked(FFollow);
    if (FFollow && FWorld) {
        const Flitters::TFlitter& f = FWorld->Population[*FSelected];
        Canvas->View = Render::CentredOn(
            Canvas->View, f.X + 0.5, f.Y + 0.5, Canvas->width(), Canvas->height());
        // Otherwise the next ShowWorld would fit the garden again, and so would a resize.
        Canvas->Fitted = false;
        Canvas->update();
    }
}

void TfrmWorldView::TrackSelected()
{
    if (!FSelected || !FWorld)
        return;
    // Ids are never reused in a world, so a new id in the slot means an offspring has replaced
    // the flitter, born at the step its individual records. That step is shown as the step
    // counter showed it, which wraps to 1 after CounterLimit + 1: the steps since then are
    // taken back from the counter modulo that period. A world at step 0 is a new one, whose
    // flitters replaced nobody.
    constexpr std::int64_t Period = std::int64_t { Flitters::CounterLimit } + 1;
    const Flitters::TIndividual who = IndividualIn(*FWorld, *FSelected);
    if (FWorld->StepCount == 0) {
        Controls->ReplacedAt.reset();
    } else if (who.Id != Controls->SelectedId) {
        // The guard keeps the unsigned subtraction from wrapping when Born is not before Elapsed;
        // the birth then counts as 0 steps ago.
        const std::uint64_t ago = FWorld->Elapsed > who.Born ? FWorld->Elapsed - who.Born : 0;
        const std::int64_t back = std::int64_t(ago % std::uint64_t(Period));
        // The counter runs from 1 to Period, so the sum is done from 0 and 1 is added back. At
        // step 10 with back 3, (10 - 3 - 1) + 1 gives 7. At step 2 with back 3, the remainder is
        // -2, adding Period makes it Period - 2, and the result is Period - 1: three steps back
        // over the wrap.
        const std::int64_t shown
            = ((std::int64_t { FWorld->StepCount } - back - 1) % Period + Period) % Period + 1;
        Controls->ReplacedAt = std::int32_t(shown);
    }
    // Taking over the new id means that a replacement is dated once; ReplacedAt then stays in the
    // panel until another replacement, a new selection or a world at step 0.
    Controls->SelectedId = who.Id;
}

QString TfrmWorldView::PanelText() const
{
    if (!FWorld || !FSelected)
        return QStringLiteral("Click a flitter to select it.");
    const Flitters::TFlitter& f = FWorld->Population[*FSelected];
    const Flitters::TIndividual who = IndividualIn(*FWorld, *FSelected);
    // Slots are counted from 1 for the reader, while FSelected counts from 0; the status bar
    // numbers flitters and food the same way.
    QString text = QStringLiteral("Flitter in slot %1\n#%2, generation %3\n")
                       .arg(*FSelected + 1)
                       .arg(who.Id)
                       .arg(who.Generation);
    if (Controls->ReplacedAt)
        text += QStringLiteral("Replaced by an offspring at step %1\n").arg(*Controls->ReplacedAt);
    text += QStringLiteral("Cell (%1, %2)\nHealth %3\nAge %4\nStrength %5\nFood pull %6\n"
                           "Centre pull %7")
                .arg(f.X)
                .arg(f.Y)
                .arg(f.Health)
                .arg(f.Age)
                .arg(QString::number(f.Strength, 'g', 6))
                .arg(QString::number(f.FoodPull, 'g', 6))
                .arg(QString::number(f.CentrePull, 'g', 6));
    return text;
}

QString TfrmWorldView::ParametersText() const
{
    if (!FWorld)
        return QString();
    return QStringLiteral("Food Gain %1\nWin Prize %2\nLost Prize %3")
        .arg(FWorld->FoodGain)
        .arg(FWorld->WinPrize)
        .arg(FWorld->LostPrize);
}

// Builds the line in stages and returns early when there is no world, no pointer over the canvas,
// or no cell under the pointer.
QString TfrmWorldView::StatusText() const
{
    if (!FWorld)
        return QStringLiteral("No world");
    QString text = QStringLiteral("Step %1    Zoom %2 pixels a cell")
                       .arg(FWorld->StepCount)
                       .arg(Number(Zoom()));
    if (Canvas->Fitted)
        text += QStringLiteral(" (fit)");
    if (!Canvas->Pointer)
        return text;
    const std::optional<Flitters::TCell> cell = Render::CellAt(Canvas->View, Canvas->Pointer->x(),
        Canvas->Pointer->y(), FWorld->FieldWidth, FWorld->FieldHeight);
    if (!cell)
        return text;
    // Looked up in the snapshot's strip of rows, not over every slot.
    QStringList held;
    // Null only without a world, which was ruled out above. The snapshot's indices address the
    // Population and Food of the shown world, so a stale snapshot has to be taken again before
    // they are used.
    const Render::TSnapshot* shot = Canvas->Fresh();
    for (const std::size_t i : shot->FlittersOn(*cell)) {
        const Flitters::TFlitter& f = FWorld->Population[i];
        held
            << QStringLiteral("flitter %1 (health %2, age %3)").arg(i + 1).arg(f.Health).arg(f.Age);
    }
    for (const std::size_t j : shot->FoodOn(*cell))
        held << QStringLiteral("food %1 (amount %2)").arg(j + 1).arg(FWorld->Food[j].Amount);
    text += QStringLiteral("    Cell (%1, %2): %3")
                .arg(cell->X)
                .arg(cell->Y)
                .arg(held.isEmpty() ? QStringLiteral("ground") : held.join(QStringLiteral(", ")));
    return text;
}

void TfrmWorldView::UpdateTexts()
{
    Controls->Panel->setText(PanelText());
    Controls->Parameters->setText(ParametersText());
    Controls->Status->setText(StatusText());
}

void TfrmWorldView::UpdateLegend()
{
    // Without a world there are no values to adapt to, so the colouring's fixed scale is shown.
    const Render::TScale scale
        = FWorld ? Render::ScaleFor(*FWorld, FColouring) : Render::FixedScale(FColouring.By);
    Controls->Legend->SetLegend(Render::MakeLegend(FColouring, scale));
}

// The drawing area.

const Render::TSnapshot* TWorldCanvas::Fresh()
{
    // Takes the snapshot on first use after a change; painting, picking and the status text then
    // share it until ShotStale is set again.
    const Flitters::TWorld* world = Owner.World();
    if (!world)
        return nullptr;
    if (ShotStale) {
        // Uses the legend's own scale, so a colour in the picture means what the bar beside it
        // says.
        Renderer.Take(*world, Owner.Colouring(), Owner.Legend().Scale, Shot);
        ShotStale = false;
    }
    return &Shot;
}

void TWorldCanvas::DrawView(QImage& image)
{
    const qreal ratio = image.devicePixelRatio();
    const Render::TPixelsRef pixels { reinterpret_cast<Render::TPixel*>(image.bits()),
        image.width(), image.height(), image.bytesPerLine() / qsizetype(sizeof(Render::TPixel)) };
    if (const Render::TSnapshot* shot = Fresh()) {
        // The renderer works in device pixels.
        Render::TView deviceView = View;
        // The origin is in cells and stays as it is; just the scale depends on the ratio. At 4
        // logical pixels a cell and ratio 2, the renderer draws 8 device pixels a cell.
        deviceView.Scale = View.Scale * ratio;
        Renderer.Draw(*shot, deviceView, pixels);
    } else {
        image.fill(QColor::fromRgb(Render::Palette::Outside));
    }
}

void TWorldCanvas::PaintRing(QPainter& painter) const
{
    const Flitters::TWorld* world = Owner.World();
    if (!world || !Owner.Selected())
        return;
    const Flitters::TFlitter& f = world->Population[*Owner.Selected()];
    const QPointF centre(View.PictureX(f.X + 0.5), View.PictureY(f.Y + 0.5));
    // Leaves 3 pixels around the cell, but stays visible when zoomed out: 20 pixels a cell gives a
    // radius of 13, and 2 pixels a cell would give 4 and is raised to 6.
    const double radius = std::max(View.Scale * 0.5 + 3.0, 6.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(RingColour, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

// Draws afresh instead of copying Frame, which lacks the ring and may be older than the world. A
// null image means there was not enough memory.
QImage TWorldCanvas::Shown(QSize device)
{
    QImage image(device, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(devicePixelRatioF());
    DrawView(image);
    QPainter painter(&image);
    PaintRing(painter);
    painter.end();
    // Exported at one image pixel per device pixel.
    image.setDevicePixelRatio(1.0);
    return image;
}

QSize TWorldCanvas::DeviceSize() const
{
    // A fractional ratio is rounded to whole pixels: 101 logical pixels at 1.25 are 126.25 and
    // become 126.
    const qreal ratio = devicePixelRatioF();
    return { int(std::lround(width() * ratio)), int(std::lround(height() * ratio)) };
}

void TWorldCanvas::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize device = DeviceSize();
    // The ratio is compared too, since moving the window to another screen can change it.
    if (Frame.size() != device || Frame.devicePixelRatio() != ratio) {
        Frame = QImage(device, QImage::Format_RGB32);
        Frame.setDevicePixelRatio(ratio);
    }
    DrawView(Frame);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Frame);
    // Painted on the widget and not on Frame, so that Picture stays free of the ring.
    PaintRing(painter);
}

void TWorldCanvas::resizeEvent(QResizeEvent*)
{
    // A view the user has zoomed or moved keeps its origin and scale when the window changes size.
    if (Fitted)
        Owner.ZoomToFit();
}

void TWorldCanvas::wheelEvent(QWheelEvent* event)
{
    // Fine wheels and touchpads send parts of a notch: an angle of 60 is half a notch and zooms by
    // about 1.19, and 240 is two notches and doubles the zoom. Sideways scrolling gives 0 here.
    const double notches = event->angleDelta().y() / double(WheelNotch);
    if (notches == 0.0 || !Owner.World())
        return;
    const double fit = Owner.FitZoom();
    const double zoom = HeldZoom(View.Scale * std::pow(ZoomStep, notches), fit);
    if (zoom <= fit) {
        Owner.ZoomToFit();
    } else {
        const QPointF at = event->position();
        // Zooms about the pointer, unlike the menu entries, which zoom about the middle.
        View = Render::ZoomedAt(View, zoom, at.x(), at.y());
        Fitted = false;
    }
    Owner.UpdateTexts();
    update();
    event->accept();
}

void TWorldCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    PressedAt = event->position();
    // Starting at the press, the first drag step includes the pixels moved within ClickSlack, so
    // the garden does not lag behind the pointer.
    LastDrag = event->position();
    Dragging = false;
}

void TWorldCanvas::mouseMoveEvent(QMouseEvent* event)
{
    Pointer = event->position();
    if (PressedAt && (event->buttons() & Qt::LeftButton)) {
        // Counts horizontal plus vertical pixels: 1 across and 2 down make 3 and start a drag,
        // while 2 across is still a click.
        if (!Dragging && (event->position() - *PressedAt).manhattanLength() >= ClickSlack)
            Dragging = true;
        if (Dragging) {
            const QPointF moved = event->position() - LastDrag;
            // Pixels become cells through the scale: 30 pixels at 10 a cell are 3 cells.
            // Subtracting moves the origin against the drag, so the garden goes with the pointer.
            View.OriginX -= moved.x() / View.Scale;
            View.OriginY -= moved.y() / View.Scale;
            LastDrag = event->position();
            Fitted = false;
            // Otherwise the next ShowWorld would centre the view on the followed flitter again and
            // undo the drag.
            Owner.SetFollow(false);
            update();
        }
    }
    Owner.UpdateTexts();
}

void TWorldCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !PressedAt)
        return;
    // Read before the drag state is reset for the next press.
    const bool click = !Dragging;
    PressedAt.reset();
    Dragging = false;
    const Flitters::TWorld* world = Owner.World();
    if (!click || !world)
        return;
    // The flitter drawn on top in the cell under the pointer, else the nearest whose cell's
    // centre lies within a few pixels.
    const double gx = View.GardenX(event->position().x());
    const double gy = View.GardenY(event->position().y());
    // The reach is turned into cells: at 2 pixels a cell 6 pixels are 3 cells, while at 20 they
    // are 0.3, raised to 0.5 to reach the edges of the cell. Fresh gives a snapshot here because a
    // world was checked for above.
    const std::optional<std::size_t> best
        = Fresh()->FlitterNear(gx, gy, std::max(0.5, PickRadius / View.Scale));
    // A click that finds no flitter passes none and so clears the selection.
    Owner.Select(best);
}

void TWorldCanvas::leaveEvent(QEvent*)
{
    Pointer.reset();
    Owner.UpdateTexts();
}

// Arrow keys pan the view; other keys go to the base class, so that they can travel on to the
// parent widget.
void TWorldCanvas::keyPressEvent(QKeyEvent* event)
{
    double dx = 0.0, dy = 0.0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1.0;
        break;
    case Qt::Key_Right:
        dx = 1.0;
        break;
    case Qt::Key_Up:
        dy = -1.0;
        break;
    case Qt::Key_Down:
        dy = 1.0;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A tenth of the area in pixels, turned into cells: 640 pixels wide at 8 a cell moves by 64
    // pixels, or 8 cells.
    View.OriginX += dx * PanShare * width() / View.Scale;
    View.OriginY += dy * PanShare * height() / View.Scale;
    Fitted = false;
    Owner.SetFollow(false);
    Owner.UpdateTexts();
    update();
}
