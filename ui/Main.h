// TfrmMain: the program's main window. It owns the world, steps it on a timer and
// shows each new state: the garden, the averages and their bests, three history charts and
// a status line.
#pragma once

#include "Flitters.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;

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
    // The step timer's period in milliseconds.
    void SetInterval(int milliseconds) { FStepTimer.setInterval(milliseconds); }

    // The dialog that About shows; the window does not own it.
    void SetAboutBox(QDialog* aboutBox) { AboutBox = aboutBox; }

    // Opens the world saved in path and shows it paused, with the sliders at its parameters.
    // A file that cannot be loaded, or a world this window cannot show, is refused with a
    // message naming the file, and the world in the window is left as it was.
    bool OpenWorld(const QString& path);
    // Saves the world in the window to path; a failure is shown in a message.
    bool SaveWorld(const QString& path);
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
    // Handlers, named after the control and the event; connected in the constructor, and
    // reached from outside only through the controls and the step timer.
    void FormCreate();
    void btnResetClick();
    void btnStartStopClick();
    void btnStepClick();
    void StepTimerTimer();
    void barFoodGainChange();
    void barWinPrizeChange();
    void barLostPrizeChange();
    void mniOpenWorldClick();
    void mniSaveWorldClick();
    void mniAboutClick();
    void mniExitClick();
    void btnHelpClick();

    void NewPopulation();
    // Pauses or runs the step timer, with the Start/Pause and Step controls to match.
    void SetPaused(bool paused);
    // Draws the world and keeps what it drew; DrawFigures draws what was kept again.
    void DrawGarden();
    void DrawFigures();
    void ClearGarden();
    void ShowStatus(const QString& message);
    void Complain(const QString& title, const QString& message);
    // Copies current into best and posts message when current's value is the higher.
    void UpdateBest(const QLineEdit* current, QLineEdit* best, const QString& message);

    std::unique_ptr<Ui::TfrmMain> ui;
    QLabel* StatusLine = nullptr;
    QTimer FStepTimer;
    QDialog* AboutBox = nullptr;
    Flitters::TWorld FWorld;
    // The flitters and food as the garden last drew them, for its tooltip.
    std::vector<Flitters::TFlitter> DrawnFlitters;
    std::vector<Flitters::TFood> DrawnFood;
    bool GardenDrawn = false;
    std::uint32_t FSeed = 0;
    bool FPaused = false;
    std::int32_t RefreshCount = 0;
    std::uint64_t FSteps = 0;
};
