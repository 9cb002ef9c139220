// TfrmWorldView: a second, resizable window that shows the main window's world at any size
// and zoom: flitters coloured by kind or by a value with a colour bar legend, one flitter
// selected and followed, a status line and the three parameters. It only looks: the main
// window owns the world, steps it and hands each shown step to ShowWorld.
#pragma once

#include "Colouring.h"
#include "Flitters.h"
#include "ImageExport.h"
#include "Legend.h"
#include "RecordDialog.h"
#include "View.h"

#include <QImage>
#include <QMainWindow>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TWorldCanvas;

class TfrmWorldView : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmWorldView(QWidget* parent = nullptr);
    ~TfrmWorldView() override;

    // Shows the world as it stands after a step the main window shows, after New or Open,
    // or after a parameter changed. Call on the user-interface thread. The window keeps a
    // reference and reads the world whenever it repaints, until the next ShowWorld or
    // ForgetWorld: the caller keeps that world alive and unchanged until then. The window
    // never changes or steps the world and never draws from its random source.
    void ShowWorld(const Flitters::TWorld& world);
    // Drops the reference (before the world goes away); the window then shows no garden.
    void ForgetWorld();
    const Flitters::TWorld* World() const { return FWorld; }

    // Zoom, in logical pixels per cell: from the whole garden fitted in the window up to
    // MaxZoom. Fit is the start and what key 0 gives; ZoomIn and ZoomOut (keys + and -) keep
    // the window's centre; the wheel zooms at the pointer.
    static constexpr double MaxZoom = 32.0;
    void ZoomToFit();
    void ZoomIn();
    void ZoomOut();
    double Zoom() const;
    double FitZoom() const;
    // The view of the drawing area in logical pixels (origin and zoom).
    Render::TView View() const;

    void SetColouring(const Render::TColouring& colouring);
    Render::TColouring Colouring() const { return FColouring; }
    // What the colour bar legend shows: the scale the frames are drawn on and its numbers.
    const Render::TLegend& Legend() const;

    // The selected flitter's slot (0-based), if any; selecting one rings it and fills the
    // side panel. Follow (key F) keeps it at the centre of the drawing area.
    std::optional<std::size_t> Selected() const { return FSelected; }
    void Select(std::optional<std::size_t> slot);
    void SetFollow(bool on);
    bool Following() const { return FFollow; }

    // What the window shows in words: the status line, the side panel and the parameters.
    QString StatusText() const;
    QString PanelText() const;
    QString ParametersText() const;

    // The drawing area, and its last frame in device pixels (its device pixel ratio set).
    QWidget* DrawingArea() const;
    const QImage& Picture() const;

    // File > Export Image... (Ctrl+E) asks the chooser where to write and what to picture (a
    // file dialog unless set otherwise; none: cancelled), then writes the picture with the
    // legend and shows a message when it cannot.
    using TExportChooser = std::function<std::optional<ImageExport::TChoice>(QWidget* parent)>;
    void SetExportChooser(TExportChooser chooser);
    void mniExportImageClick();
    // The garden as the picture shows it, without the legend: the view as shown in the drawing
    // area (its size in device pixels, the selected flitter ringed), or the whole garden at
    // one pixel per cell; a null image without a world or for a garden wider or taller than
    // ImageExport::MaxGardenSide.
    QImage GardenPicture(ImageExport::TExtent extent);
    // Writes the picture with the legend; returns the message when it cannot (empty: written).
    QString ExportImage(const ImageExport::TChoice& choice);

    // File > Record... (Ctrl+R) asks the chooser for the file, the steps a frame and the frame
    // rate (the Record dialog unless set otherwise; none: cancelled) and records the view to
    // an MP4 (H.264) or WebM video through the ffmpeg program on PATH; the same entry, then
    // Stop Recording (Ctrl+R), finishes it, as closing the window or deleting it does. Where
    // PATH has no ffmpeg the entry says so and is disabled (looked at again as the menu opens).
    //
    // The first frame is the view when recording starts; then a frame is taken at every
    // Every-th step ShowWorld is given (a world whose Elapsed differs from the last one's;
    // calls for the same step, after a parameter changed, add none). The frames have the
    // drawing area's size in device pixels when recording starts, made even, and show the
    // view as it is at each frame, the selected flitter ringed. A failing ffmpeg or disk stops
    // the recording with a message and keeps what was written.
    using TRecordChooser = std::function<std::optional<TRecordChoice>(QWidget* parent)>;
    void SetRecordChooser(TRecordChooser chooser);
    void mniRecordClick();
    // Starts recording; returns the message when it cannot (empty: recording).
    QString StartRecording(const TRecordChoice& choice);
    // Finishes the recording, if any; returns the message when the video failed (empty:
    // finished, or none was being recorded).
    QString StopRecording();
    bool Recording() const;
    std::uint64_t RecordedFrames() const;
    // The frames' size in pixels while recording.
    QSize RecordingSize() const;
    // Whether ffmpeg was found on PATH when last looked for.
    bool CanRecord() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TWorldCanvas;
    struct TControls;

    // Remembers the selected flitter as now shown, and notes when its slot holds another.
    void TrackSelected();
    // Looks for ffmpeg on PATH and sets the Record entry accordingly.
    void UpdateRecordEntry();
    // A frame of the view for the recording, and a failed recording's end.
    void RecordFrame();
    void RecordingFailed(const QString& message);
    void UpdateTexts();
    // A warning, modal to this window only.
    void Complain(const QString& title, const QString& message);
    void UpdateLegend();

    std::unique_ptr<TControls> Controls;
    TExportChooser ExportChooser;
    TRecordChooser RecordChooser;
    TWorldCanvas* Canvas = nullptr;
    const Flitters::TWorld* FWorld = nullptr;
    Render::TColouring FColouring;
    std::optional<std::size_t> FSelected;
    bool FFollow = false;
};
