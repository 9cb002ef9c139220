// TfrmMain: the program's main window. It owns the world, steps it on a timer and
// shows each new state: the garden, the averages and their bests, three history charts and
// a status line.
#pragma once

#include "Flitters.h"
#include "History.h"
#include "HistorySampler.h"
#include "NewWorldDialog.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class TStepper;
class TfrmWorldView;
class TfrmEvolutionCharts;
namespace Render {
class TRenderer;
}

namespace Ui {
class TfrmMain;
}

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // The step timer's period unless SetInterval sets another, in milliseconds.
    static constexpr int DefaultInterval = 150;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Re-seeds the world's random source (before the first New: the seed of the run).
    void SetSeed(std::uint32_t seed);
    // The seed the random source was last seeded with.
    std::uint32_t Seed() const { return FSeed; }
    // How fast a running world steps: View > Speed. Normal, Fast and Faster step on the timer
    // every 150, 15 and 1 ms; Fastest steps as fast as it goes, in runs of steps that leave
    // the window a moment to answer between them. At Faster and Fastest the window shows the
    // latest step at most 60 times a second, while every step still reaches the averages,
    // bests and charts.
    enum class TSpeed { Normal, Fast, Faster, Fastest };
    void SetSpeed(TSpeed speed);
    TSpeed Speed() const { return FSpeed; }
    // The period of Normal; Fast and Faster keep their places, a tenth and a 150th of it
    // (at least 1 ms). The timer takes the current speed's period at once.
    void SetInterval(int milliseconds);
    // The timer period of a speed in milliseconds (0 for Fastest: a run of steps per tick).
    int Interval(TSpeed speed) const;

    // Steps of a world with more than this many flitters and food items together take
    // longer than a frame: such a world is stepped on a thread of its own while the window
    // shows the latest finished step. Smaller worlds step on the window's own thread.
    static constexpr std::size_t DefaultThreadedSlots = 20000;
    void SetThreadedSlots(std::size_t count) { ThreadedSlots = count; }
    // The thread stepping the world, or none for a world stepped on the window's thread.
    TStepper* Stepper() const { return FStepper.get(); }
    // Waits until the stepping thread has finished the step in progress and any asked for,
    // then shows what finished. The world stays running if it was. For tests and for
    // replacing the world.
    void Settle();
    // Bytes a new world may take with its copies (the memory check of New World...); 0, the
    // default, is half the physical memory, at least 1 GiB.
    void SetMemoryLimit(std::size_t bytes) { MemoryLimit = bytes; }

    // The dialog that About shows; the window does not own it.
    void SetAboutBox(QDialog* aboutBox) { AboutBox = aboutBox; }

    // Handlers, named after the control and the event; connected in the constructor.
    void FormCreate();
    void btnResetClick();
    void btnStartStopClick();
    void btnStepClick();
    void StepTimerTimer();
    void FrameTimerTimer();
    void mniNewWorldClick();
    void mniWorldViewClick();
    void mniEvolutionChartsClick();
    void barFoodGainChange();
    void barWinPrizeChange();
    void barLostPrizeChange();
    void mniContestLostPrizeClick(bool checked);
    void mniOpenWorldClick();
    void mniSaveWorldClick();
    void mniAboutClick();
    void mniExitClick();
    void btnHelpClick();

    // Opens the world saved in path and shows it paused, with the sliders at its parameters.
    // A file that cannot be loaded, or a world this window cannot show, is refused with a
    // message naming the file, and the world in the window is left as it was.
    bool OpenWorld(const QString& path);
    // Saves the world in the window to path; a failure is shown in a message.
    bool SaveWorld(const QString& path);
    // Sets up a world of these settings and runs it as New does. A world that would not fit
    // the memory limit, or that cannot be set up, is refused with a message, and the world
    // in the window is left as it was.
    bool NewWorld(const TWorldSettings& settings);
    // Steps since the world's set-up (the counter the step display shows wraps).
    std::uint64_t Steps() const { return FSteps; }

    // Full refresh after a step: garden, averages, bests, charts and messages.
    void FormPaint();

    // The garden's tooltip at a point of the garden: the flitter or food item drawn there
    // (the one drawn last where figures overlap) with its values as last drawn, else the
    // garden's hint. Reads only what the last refresh drew. figure, where given, receives the
    // named figure's square (empty for the hint).
    QString GardenTip(const QPoint& at, QRect* figure = nullptr) const;

    // The latest status message.
    QString StatusText() const;
    Flitters::TWorld& World() { return FWorld; }
    const Flitters::TWorld& World() const { return FWorld; }
    bool Paused() const { return FPaused; }
    QTimer& StepTimer() { return FStepTimer; }
    // Shows the latest step at the deferred speeds, and what the stepping thread finished.
    QTimer& FrameTimer() { return FFrameTimer; }
    // View > World View: the second window, made at its first showing (none before).
    TfrmWorldView* WorldView() const { return WorldViewBox; }
    // View > Evolution Charts: the charts window, made at its first showing (none before).
    TfrmEvolutionCharts* EvolutionCharts() const { return ChartsBox; }
    // The world's run since its set-up (or since it was opened), every step of it, whether
    // stepped here or on the stepping thread and whether shown or not.
    const Engine::THistory& History() const { return FHistory; }

    // Slider positions to model parameters.
    static std::int32_t FoodGainFor(int position) { return position; }
    static std::int32_t WinPrizeFor(int position) { return -position; }
    static std::int32_t LostPrizeFor(int position) { return -position; }

signals:
    // Every status message as it is shown, so each one of a refresh can be seen.
    void StatusMessage(const QString& message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NewPopulation();
    // The Start/Pause and Step controls, with FPaused, for a paused or a running world.
    void SetPaused(bool paused);
    // Stops the stepping thread after its step in progress and shows what it finished.
    void Finish();
    // What New does once the world is set up: timer, controls, message.
    void StartNewWorld();
    // One step on this thread and its refresh.
    void StepHere();
    // The numbers of a refresh: averages, bests, chart samples and messages, and the step's
    // row of the history, whose trait, event and generation columns come in sampled.
    void RecordRefresh(const Flitters::TAverages& averages, Engine::THistoryRow sampled);
    // The history starts afresh at the world as it stands.
    void StartHistory();
    // What a refresh shows: garden, edits, charts and the status line.
    void ShowRefresh();
    // Whether refreshes wait for the frame timer: at Faster and Fastest, or on the stepping
    // thread, while the world runs.
    bool Deferred() const;
    void NeedFrame();
    // The world's stepping after a new world came in: on a thread of its own or here.
    void AdoptWorld();
    void TakeFinished();
    // Asks the stepping thread for steps: on and on, or one. While the World View records,
    // always one, and none before the last finished step has been taken, so that each step
    // reaches the recording as a frame of its own.
    void AskThread(bool onAndOn);
    // Carries the sliders' parameters to the stepping thread and the World View.
    void ParametersChanged();
    // Status messages of a refresh: shown at once, or with the refresh when it is deferred.
    void PostStatus(const QString& message);
    // The contest rule the Game menu's toggle chooses.
    Flitters::TContestRule ContestRuleChosen() const;
    // Draws the world and keeps what it drew; DrawFigures draws what was kept again.
    void DrawGarden();
    void DrawFigures();
    void ClearGarden();
    void ShowStatus(const QString& message);
    void Complain(const QString& title, const QString& message);
    // Makes value the best of its kind and posts message when it is the higher.
    void UpdateBest(std::size_t kind, std::int64_t value, const QString& message);

    std::unique_ptr<Ui::TfrmMain> ui;
    QLabel* StatusLine = nullptr;
    QTimer FStepTimer;
    QTimer FFrameTimer;
    TSpeed FSpeed = TSpeed::Normal;
    std::array<int, 3> Intervals;
    std::size_t ThreadedSlots = DefaultThreadedSlots;
    std::size_t MemoryLimit = 0;
    std::unique_ptr<TStepper> FStepper;
    // The latest averages and bests (age, health, life level), as the edits show them once
    // shown; the bests are the record the refresh compares with.
    std::array<std::int64_t, 3> Current {};
    std::array<std::int64_t, 3> Best {};
    QString LatestStatus;
    // A refresh recorded but not yet shown.
    bool Unshown = false;
    // "Step mode" follows the step the stepping thread has not finished yet.
    bool StepModePending = false;
    // While recording: a step was asked of the thread and its world not yet taken.
    bool UntakenStep = false;
    TNewWorldDialog* NewWorldBox = nullptr;
    TfrmWorldView* WorldViewBox = nullptr;
    TfrmEvolutionCharts* ChartsBox = nullptr;
    Engine::THistory FHistory;
    // Reads the steps made on this thread; the stepping thread has its own.
    Engine::THistorySampler Sampler;
    // Draws gardens of another size than the image, scaled into it; made when first needed.
    std::unique_ptr<Render::TRenderer> Renderer;
    QDialog* AboutBox = nullptr;
    Flitters::TWorld FWorld;
    // The flitters and food as the garden last drew them, for its tooltip.
    std::vector<Flitters::TFlitter> DrawnFlitters;
    std::vector<Flitters::TIndividual> DrawnIndividuals; // who was in each slot when drawn
    std::vector<Flitters::TFood> DrawnFood;
    bool GardenDrawn = false;
    // The garden was drawn scaled from the world (a garden of another size than the image).
    bool DrawnScaled = false;
    std::uint32_t FSeed = 0;
    bool FPaused = false;
    std::int32_t RefreshCount = 0;
    std::uint64_t FSteps = 0;
};
