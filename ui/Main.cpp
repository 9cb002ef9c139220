#include "Main.h"

#include "AutoSize.h"
#include "Help.h"
#include "ui_Main.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>

#include <chrono>

namespace {

constexpr int StepInterval = 150; // ms
constexpr int RefreshesPerMessage = 20;
// The window's area below the menu bar, status bar included.
constexpr int ClientWidth = 546;
constexpr int ClientHeight = 426;
constexpr int StatusBarHeight = 19;
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
constexpr int YoungAge = 5;
constexpr int FlitterSize = 5;
constexpr int FoodSize = 4;

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    OsLine::AutoSizeLabels(ui->centralWidget);

    // One label holds the message, so nothing else (menu status tips) can replace it.
    StatusLine = new QLabel(ui->barStatus);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    ui->barStatus->addPermanentWidget(StatusLine, 1);
    ui->barStatus->setFixedHeight(StatusBarHeight);

    // The layout's places are in the area below the menu bar.
    resize(ClientWidth, menuBar()->sizeHint().height() + ClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FStepTimer.setObjectName(QStringLiteral("StepTimer"));
    FStepTimer.setInterval(StepInterval);

    connect(ui->btnReset, &QPushButton::clicked, this, &TfrmMain::btnResetClick);
    connect(ui->mniNew, &QAction::triggered, this, &TfrmMain::btnResetClick);
    connect(ui->btnStartStop, &QPushButton::clicked, this, &TfrmMain::btnStartStopClick);
    connect(ui->mniStartStop, &QAction::triggered, this, &TfrmMain::btnStartStopClick);
    connect(ui->btnStep, &QPushButton::clicked, this, &TfrmMain::btnStepClick);
    connect(ui->mniStep, &QAction::triggered, this, &TfrmMain::btnStepClick);
    connect(ui->btnHelp, &QPushButton::clicked, this, &TfrmMain::btnHelpClick);
    connect(ui->mniContents, &QAction::triggered, this, &TfrmMain::btnHelpClick);
    connect(ui->mniAbout, &QAction::triggered, this, &TfrmMain::mniAboutClick);
    connect(ui->mniExit, &QAction::triggered, this, &TfrmMain::mniExitClick);
    connect(&FStepTimer, &QTimer::timeout, this, &TfrmMain::StepTimerTimer);
    // actionTriggered comes only from the user (mouse, wheel, keys), never from setValue.
    connect(ui->barFoodGain, &QSlider::actionTriggered, this, &TfrmMain::barFoodGainChange);
    connect(ui->barWinPrize, &QSlider::actionTriggered, this, &TfrmMain::barWinPrizeChange);
    connect(ui->barLostPrize, &QSlider::actionTriggered, this, &TfrmMain::barLostPrizeChange);

    FormCreate();
}

TfrmMain::~TfrmMain() = default;

bool TfrmMain::event(QEvent* event)
{
    // The status line keeps the latest message; hovering the menu must not clear it.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

QString TfrmMain::StatusText() const
{
    return StatusLine->text();
}

void TfrmMain::ShowStatus(const QString& message)
{
    StatusLine->setText(message);
    emit StatusMessage(message);
}

void TfrmMain::FormCreate()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    SetSeed(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    FWorld.FoodGain = FoodGainFor(ui->barFoodGain->sliderPosition());
    FWorld.WinPrize = WinPrizeFor(ui->barWinPrize->sliderPosition());
    FWorld.LostPrize = LostPrizeFor(ui->barLostPrize->sliderPosition());
    FPaused = false;
    ui->edtBestAge->setText(QStringLiteral("0"));
    ui->edtBestHealth->setText(QStringLiteral("0"));
    ui->edtBestLifeLevel->setText(QStringLiteral("0"));
}

void TfrmMain::SetSeed(std::uint32_t seed)
{
    FSeed = seed;
    FWorld.Random.Seed(seed);
}

void TfrmMain::NewPopulation()
{
    FWorld.FieldWidth = ui->imgGarden->Width();
    FWorld.FieldHeight = ui->imgGarden->Height();
    Flitters::InitPopulation(FWorld);
}

void TfrmMain::btnResetClick()
{
    ui->imgWelcome->hide();
    NewPopulation();
    if (!FStepTimer.isActive())
        FStepTimer.start();
    ui->btnStartStop->setEnabled(true);
    ui->mniStartStop->setEnabled(true);
    RefreshCount = 0;
    ShowStatus(QStringLiteral("New Game"));
}

void TfrmMain::btnStartStopClick()
{
    if (FPaused) {
        if (!FStepTimer.isActive())
            FStepTimer.start();
        ui->btnStartStop->setText(QStringLiteral("Pause"));
        ui->mniStartStop->setText(QStringLiteral("&Pause"));
        ui->btnStep->setEnabled(false);
        ui->mniStep->setEnabled(false);
        FPaused = false;
    } else {
        FStepTimer.stop();
        ui->btnStartStop->setText(QStringLiteral("Start"));
        ui->mniStartStop->setText(QStringLiteral("Start"));
        ui->btnStep->setEnabled(true);
        ui->mniStep->setEnabled(true);
        FPaused = true;
        ShowStatus(QStringLiteral("Stop, use Start or step"));
    }
}

void TfrmMain::StepTimerTimer()
{
    Flitters::StepPopulation(FWorld);
    ui->edtStep->setText(QString::number(FWorld.StepCount));
    FormPaint();
}

void TfrmMain::btnStepClick()
{
    StepTimerTimer();
    ShowStatus(QStringLiteral("Step mode"));
}

// The slider's action comes with its new position; its value follows after the handler.
void TfrmMain::barFoodGainChange()
{
    FWorld.FoodGain = FoodGainFor(ui->barFoodGain->sliderPosition());
}

void TfrmMain::barWinPrizeChange()
{
    FWorld.WinPrize = WinPrizeFor(ui->barWinPrize->sliderPosition());
}

void TfrmMain::barLostPrizeChange()
{
    FWorld.LostPrize = LostPrizeFor(ui->barLostPrize->sliderPosition());
}

void TfrmMain::DrawGarden()
{
    OsLine::TCanvas& canvas = ui->imgGarden->Canvas();
    for (const Flitters::TFlitter& f : FWorld.Population) {
        canvas.SetPenColor(Yellow);
        canvas.SetBrushColor(f.Age <= YoungAge ? Red : Yellow);
        canvas.Ellipse(f.X, f.Y, f.X + FlitterSize, f.Y + FlitterSize);
    }
    for (const Flitters::TFood& food : FWorld.Food) {
        canvas.SetPenColor(Blue);
        canvas.SetBrushColor(Green);
        canvas.Ellipse(food.X, food.Y, food.X + FoodSize, food.Y + FoodSize);
    }
}

void TfrmMain::UpdateBest(const QLineEdit* current, QLineEdit* best, const QString& message)
{
    if (current->text().toLongLong() > best->text().toLongLong()) {
        best->setText(current->text());
        ShowStatus(message);
    }
}

void TfrmMain::FormPaint()
{
    OsLine::TCanvas& canvas = ui->imgGarden->Canvas();
    canvas.SetBrushColor(Qt::black);
    canvas.FillRect(0, 0, ui->imgGarden->Width(), ui->imgGarden->Height());
    DrawGarden();

    const std::int32_t age = Flitters::AverageAge(FWorld);
    const std::int32_t health = Flitters::AverageHealth(FWorld);
    const std::int64_t lifeLevel = std::int64_t { age } + health;
    ui->edtAvgAge->setText(QString::number(age));
    ui->edtavgHealth->setText(QString::number(health));
    ui->edtLifeLevel->setText(QString::number(lifeLevel));

    UpdateBest(ui->edtAvgAge, ui->edtBestAge, QStringLiteral("best age achived!"));
    UpdateBest(ui->edtavgHealth, ui->edtBestHealth, QStringLiteral("best health achived!"));
    UpdateBest(ui->edtLifeLevel, ui->edtBestLifeLevel, QStringLiteral("best life achived!"));

    ui->AgeLine->AddPoint(age);
    ui->HealthLine->AddPoint(health);
    ui->LifeLevelLine->AddPoint(double(lifeLevel));

    if (++RefreshCount > RefreshesPerMessage) {
        RefreshCount = 0;
        ShowStatus(QStringLiteral("population grow up"));
    }
}

void TfrmMain::mniAboutClick()
{
    if (AboutBox)
        AboutBox->exec();
}

void TfrmMain::mniExitClick()
{
    close();
}

void TfrmMain::btnHelpClick()
{
    Help::ShowContents(this);
}
