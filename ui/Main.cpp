#include "Main.h"

#include "AutoSize.h"
#include "EvolutionCharts.h"
#include "Help.h"
#include "Renderer.h"
#include "Scheduler.h"
#include "Stepper.h"
#include "WorldDialogs.h"
#include "WorldFile.h"
#include "WorldView.h"
#include "ui_Main.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QToolTip>

#include <chrono>
#include <cmath>
#include <new>
#include <utility>

namespace {

// The deferred speeds show a step at most this often: 1000 / 17 is under 60 a second.
constexpr int FrameInterval = 17; // ms
// At Fastest one tick runs steps for this long before the window answers again.
constexpr qint64 FastestRunNs = 8'000'000;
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
    // The sliders span the settings' ranges and start at a default world's settings; Win Prize
    // and Lost Prize are their sliders' positions negated.
    ui->barFoodGain->setRange(Flitters::FoodGainRange.Low, Flitters::FoodGainRange.High);
    ui->barFoodGain->setValue(Flitters::DefaultFoodGain);
    for (const auto& [bar, start] : { std::pair { ui->barWinPrize, Flitters::DefaultWinPrize },
             std::pair { ui->barLostPrize, Flitters::DefaultLostPrize } }) {
        bar->setRange(-Flitters::PrizeRange.High, -Flitters::PrizeRange.Low);
        bar->setValue(-start);
    }
    setFont(OsLine::LayoutFont());
    // Only where the layout's font is missing may a label need more room than it has.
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
    SetInterval(DefaultInterval);
    FFrameTimer.setObjectName(QStringLiteral("FrameTimer"));
    FFrameTimer.setInterval(FrameInterval);

    auto* speeds = new QActionGroup(this);
    speeds->setExclusive(true);
    const std::pair<QAction*, TSpeed> speedEntries[] = {
        { ui->mniSpeedNormal, TSpeed::Normal },
        { ui->mniSpeedFast, TSpeed::Fast },
        { ui->mniSpeedFaster, TSpeed::Faster },
        { ui->mniSpeedFastest, TSpeed::Fastest },
    };
    for (const auto& [action, speed] : speedEntries) {
        speeds->addAction(action);
        connect(action, &QAction::triggered, this, [this, speed = speed] { SetSpeed(speed); });
    }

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
    connect(ui->mniContestLostPrize, &QAction::toggled, this, &TfrmMain::mniContestLostPrizeClick);
    connect(ui->mniOpenWorld, &QAction::triggered, this, &TfrmMain::mniOpenWorldClick);
    connect(ui->mniSaveWorld, &QAction::triggered, this, &TfrmMain::mniSaveWorldClick);
    connect(ui->mniNewWorld, &QAction::triggered, this, &TfrmMain::mniNewWorldClick);
    connect(ui->mniWorldView, &QAction::triggered, this, &TfrmMain::mniWorldViewClick);
    connect(ui->mniEvolutionCharts, &QAction::triggered, this, &TfrmMain::mniEvolutionChartsClick);
    connect(&FStepTimer, &QTimer::timeout, this, &TfrmMain::StepTimerTimer);
    connect(&FFrameTimer, &QTimer::timeout, this, &TfrmMain::FrameTimerTimer);
    ui->imgGarden->installEventFilter(this);
    // actionTriggered comes only from the user (mouse, wheel, keys), never from setValue.
    connect(ui->barFoodGain, &QSlider::actionTriggered, this, &TfrmMain::barFoodGainChange);
    connect(ui->barWinPrize, &QSlider::actionTriggered, this, &TfrmMain::barWinPrizeChange);
    connect(ui->barLostPrize, &QSlider::actionTriggered, this, &TfrmMain::barLostPrizeChange);

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // The World View, a child window, outlives the world it shows until the base class
    // deletes it; it must not look at the world after this. Its recording ends here, whole.
    if (WorldViewBox) {
        WorldViewBox->StopRecording();
        WorldViewBox->ForgetWorld();
    }
    // The charts read the history and the world, which go before the base class deletes its
    // child windows.
    delete ChartsBox;
}

void TfrmMain::SetInterval(int milliseconds)
{
    const auto part = [&](double share) {
        return std::max(1, int(std::lround(milliseconds * share)));
    };
    Intervals = { std::max(1, milliseconds), part(0.1), part(1.0 / 150.0) };
    FStepTimer.setInterval(Interval(FSpeed));
}

int TfrmMain::Interval(TSpeed speed) const
{
    if (speed == TSpeed::Fastest)
        return 0;
    return Intervals[std::size_t(speed)];
}

void TfrmMain::SetSpeed(TSpeed speed)
{
    const bool wasDeferred = Deferred();
    FSpeed = speed;
    QAction* const entries[]
        = { ui->mniSpeedNormal, ui->mniSpeedFast, ui->mniSpeedFaster, ui->mniSpeedFastest };
    entries[std::size_t(speed)]->setChecked(true);
    // On the stepping thread Fastest steps on by itself; the timer only keeps it going.
    FStepTimer.setInterval(FStepper && speed == TSpeed::Fastest ? FrameInterval : Interval(speed));
    if (FStepper && FStepTimer.isActive()) {
        if (speed == TSpeed::Fastest)
            AskThread(true);
        else
            FStepper->Stop();
    }
    if (wasDeferred && !Deferred() && Unshown)
        ShowRefresh();
}

bool TfrmMain::Deferred() const
{
    return FStepTimer.isActive() && (FStepper || FSpeed >= TSpeed::Faster);
}

void TfrmMain::NeedFrame()
{
    if (!FFrameTimer.isActive())
        FFrameTimer.start();
}

bool TfrmMain::event(QEvent* event)
{
    // The status line keeps the latest message; hovering the menu must not clear it.
    if (event->type() == QEvent::StatusTip)
        return true;
    // Moved to a screen of another device pixel ratio, the garden is drawn again at that
    // ratio from what it showed (the charts do the same for themselves).
    if (event->type() == QEvent::ScreenChangeInternal && GardenDrawn
        && ui->imgGarden->Bitmap().devicePixelRatio() != ui->imgGarden->devicePixelRatioF()) {
        ClearGarden();
        DrawFigures();
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->imgGarden && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The tip goes when the pointer leaves its figure, so the next figure gets its own.
        QRect figure;
        const QString tip = GardenTip(help->pos(), &figure);
        QToolTip::showText(help->globalPos(), tip, ui->imgGarden, figure);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

QString TfrmMain::GardenTip(const QPoint& at, QRect* figure) const
{
    if (figure)
        *figure = QRect();
    const auto on = [&](std::int32_t x, std::int32_t y, int size) {
        if (!OsLine::InsideEllipse(
                size, size, std::int64_t { at.x() } - x, std::int64_t { at.y() } - y))
            return false;
        if (figure)
            *figure = QRect(x, y, size, size);
        return true;
    };
    const auto real = [](double v) { return QString::number(v, 'f', 2); };
    // Food lies over the flitters, and each later figure over the earlier ones.
    for (std::size_t j = DrawnFood.size(); j-- > 0;) {
        const Flitters::TFood& food = DrawnFood[j];
        if (on(food.X, food.Y, FoodSize))
            return QStringLiteral("Food %1 \u2014 amount %2").arg(j + 1).arg(food.Amount);
    }
    for (std::size_t i = DrawnFlitters.size(); i-- > 0;) {
        const Flitters::TFlitter& f = DrawnFlitters[i];
        if (on(f.X, f.Y, FlitterSize))
            return QStringLiteral("Flitter %1 (#%2, generation %3) \u2014 health %4, age %5, "
                                  "strength %6, food pull %7, centre pull %8")
                .arg(i + 1)
                .arg(DrawnIndividuals[i].Id)
                .arg(DrawnIndividuals[i].Generation)
                .arg(f.Health)
                .arg(f.Age)
                .arg(real(f.Strength), real(f.FoodPull), real(f.CentrePull));
    }
    return ui->imgGarden->toolTip();
}

QString TfrmMain::StatusText() const
{
    return StatusLine->text();
}

void TfrmMain::ShowStatus(const QString& message)
{
    LatestStatus = message;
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
    Best = {};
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
    // New makes the default world, whatever world the window showed before.
    FWorld.Population.resize(Flitters::DefaultFlitterCount);
    FWorld.Food.resize(Flitters::DefaultFoodCount);
    FWorld.FieldWidth = ui->imgGarden->Width();
    FWorld.FieldHeight = ui->imgGarden->Height();
    // A new world has the rules' default knobs (an opened world may have brought others), with
    // the contest as the Game menu sets it.
    FWorld.Mutation = Flitters::DefaultMutation;
    FWorld.HealthLoss = Flitters::DefaultHealthLoss;
    FWorld.OffspringHealth = Flitters::DefaultOffspringHealth;
    FWorld.FoodAmount = Flitters::DefaultFoodAmount;
    FWorld.ContestRule = ContestRuleChosen();
    Flitters::InitPopulation(FWorld);
}

Flitters::TContestRule TfrmMain::ContestRuleChosen() const
{
    return ui->mniContestLostPrize->isChecked() ? Flitters::TContestRule::LostPrize
                                                 : Flitters::TContestRule::Symmetric;
}

void TfrmMain::mniContestLostPrizeClick(bool)
{
    FWorld.ContestRule = ContestRuleChosen();
}

void TfrmMain::btnResetClick()
{
    // The last world's finished steps are shown before it goes.
    Finish();
    ui->imgWelcome->hide();
    NewPopulation();
    StartNewWorld();
}

void TfrmMain::StartNewWorld()
{
    AdoptWorld();
    if (WorldViewBox)
        WorldViewBox->ShowWorld(FWorld);
    FSteps = 0;
    StartHistory();
    ui->mniSaveWorld->setEnabled(true);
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
        if (FStepper && FSpeed == TSpeed::Fastest)
            AskThread(true);
        SetPaused(false);
    } else {
        // The stepping thread finishes the step in progress; the frame timer shows it.
        FStepTimer.stop();
        if (FStepper)
            FStepper->Stop();
        if (Unshown)
            ShowRefresh();
        SetPaused(true);
        ShowStatus(QStringLiteral("Stop, use Start or step"));
    }
}

void TfrmMain::SetPaused(bool paused)
{
    FPaused = paused;
    ui->btnStartStop->setText(paused ? QStringLiteral("Start") : QStringLiteral("Pause"));
    ui->mniStartStop->setText(paused ? QStringLiteral("Start") : QStringLiteral("&Pause"));
    ui->btnStep->setEnabled(paused);
    ui->mniStep->setEnabled(paused);
}

void TfrmMain::StepTimerTimer()
{
    if (FStepper) {
        // A tick that falls due while a step is in progress asks for nothing more.
        AskThread(FSpeed == TSpeed::Fastest && FStepTimer.isActive());
        NeedFrame();
        return;
    }
    if (FSpeed != TSpeed::Fastest || !FStepTimer.isActive()) {
        StepHere();
        return;
    }
    QElapsedTimer run;
    run.start();
    do
        StepHere();
    while (run.nsecsElapsed() < FastestRunNs);
}

void TfrmMain::StepHere()
{
    Flitters::StepPopulation(FWorld);
    ++FSteps;
    FormPaint();
}

void TfrmMain::btnStepClick()
{
    StepTimerTimer();
    if (FStepper)
        StepModePending = true;
    else
        ShowStatus(QStringLiteral("Step mode"));
}

void TfrmMain::FrameTimerTimer()
{
    // Idle first: what finished before that is all taken below.
    const bool settled = !FStepper || FStepper->Idle();
    if (FStepper)
        TakeFinished();
    if (Unshown)
        ShowRefresh();
    if (settled && !Deferred())
        FFrameTimer.stop();
}

void TfrmMain::TakeFinished()
{
    // The sliders' parameters are the window's: a step that began before a slider moved
    // carries the old ones.
    const std::int32_t params[] = { FWorld.FoodGain, FWorld.WinPrize, FWorld.LostPrize };
    const TStepper::TFinished done = FStepper->Take(FWorld);
    if (done.World) {
        UntakenStep = false;
        FWorld.FoodGain = params[0];
        FWorld.WinPrize = params[1];
        FWorld.LostPrize = params[2];
    }
    for (std::size_t i = 0; i < done.Averages.size(); ++i) {
        ++FSteps;
        RecordRefresh(done.Averages[i],
            i < done.Samples.size() ? done.Samples[i] : Engine::THistoryRow {});
        Unshown = true;
    }
    if (!done.Averages.empty() && !Deferred())
        ShowRefresh();
    else if (done.World && WorldViewBox && WorldViewBox->Recording())
        WorldViewBox->ShowWorld(FWorld);
    if (StepModePending && !done.Averages.empty()) {
        StepModePending = false;
        ShowStatus(QStringLiteral("Step mode"));
    }
    if (!done.Error.empty()) {
        if (!FPaused)
            btnStartStopClick();
        Complain(QStringLiteral("Step"),
            QStringLiteral("cannot step the world on: %1").arg(QString::fromStdString(done.Error)));
    }
}

void TfrmMain::Finish()
{
    if (FStepper) {
        FStepper->Stop();
        FStepper->WaitIdle();
        TakeFinished();
    }
    if (Unshown)
        ShowRefresh();
}

void TfrmMain::Settle()
{
    Finish();
    if (FStepper && FStepTimer.isActive() && FSpeed == TSpeed::Fastest)
        AskThread(true);
}

void TfrmMain::AskThread(bool onAndOn)
{
    if (WorldViewBox && WorldViewBox->Recording()) {
        // Stopped first in case it was stepping on when the recording began.
        FStepper->Stop();
        if (!UntakenStep && FStepper->StepOnce())
            UntakenStep = true;
    } else if (onAndOn) {
        FStepper->Run();
    } else {
        FStepper->StepOnce();
    }
}

void TfrmMain::AdoptWorld()
{
    const std::size_t count = FWorld.Population.size() + FWorld.Food.size();
    if (count <= ThreadedSlots) {
        FStepper.reset();
    } else {
        if (!FStepper)
            FStepper = std::make_unique<TStepper>();
        FStepper->Load(FWorld);
    }
    UntakenStep = false;
    // The timer's period and the stepping thread's run follow the speed.
    SetSpeed(FSpeed);
}

void TfrmMain::ParametersChanged()
{
    if (FStepper)
        FStepper->SetParameters(FWorld.FoodGain, FWorld.WinPrize, FWorld.LostPrize);
    if (WorldViewBox && WorldViewBox->World())
        WorldViewBox->ShowWorld(FWorld);
}

// The slider's action comes with its new position; its value follows after the handler.
void TfrmMain::barFoodGainChange()
{
    FWorld.FoodGain = FoodGainFor(ui->barFoodGain->sliderPosition());
    ParametersChanged();
}

void TfrmMain::barWinPrizeChange()
{
    FWorld.WinPrize = WinPrizeFor(ui->barWinPrize->sliderPosition());
    ParametersChanged();
}

void TfrmMain::barLostPrizeChange()
{
    FWorld.LostPrize = LostPrizeFor(ui->barLostPrize->sliderPosition());
    ParametersChanged();
}

void TfrmMain::DrawGarden()
{
    // A garden of the image's size is drawn figure by figure; any other is scaled into it.
    DrawnScaled = FWorld.FieldWidth != ui->imgGarden->Width()
        || FWorld.FieldHeight != ui->imgGarden->Height();
    if (DrawnScaled) {
        DrawnFlitters.clear();
        DrawnIndividuals.clear();
        DrawnFood.clear();
    } else {
        DrawnFlitters.assign(FWorld.Population.begin(), FWorld.Population.end());
        DrawnIndividuals = FWorld.Individuals;
        DrawnIndividuals.resize(DrawnFlitters.size());
        DrawnFood.assign(FWorld.Food.begin(), FWorld.Food.end());
    }
    GardenDrawn = true;
    DrawFigures();
}

void TfrmMain::DrawFigures()
{
    OsLine::TCanvas& canvas = ui->imgGarden->Canvas();
    if (DrawnScaled) {
        // Into the device pixels: on a screen of ratio 2 the garden gets twice the detail.
        QImage& image = canvas.Pixels();
        if (image.isNull())
            return;
        if (!Renderer)
            Renderer = std::make_unique<Render::TRenderer>();
        Renderer->DrawWhole(FWorld,
            { reinterpret_cast<Render::TPixel*>(image.bits()), image.width(), image.height(),
                image.bytesPerLine() / qsizetype(sizeof(Render::TPixel)) });
        return;
    }
    for (const Flitters::TFlitter& f : DrawnFlitters) {
        canvas.SetPenColor(Yellow);
        canvas.SetBrushColor(f.Age <= YoungAge ? Red : Yellow);
        canvas.Ellipse(f.X, f.Y, f.X + FlitterSize, f.Y + FlitterSize);
    }
    for (const Flitters::TFood& food : DrawnFood) {
        canvas.SetPenColor(Blue);
        canvas.SetBrushColor(Green);
        canvas.Ellipse(food.X, food.Y, food.X + FoodSize, food.Y + FoodSize);
    }
}

void TfrmMain::UpdateBest(std::size_t kind, std::int64_t value, const QString& message)
{
    if (value > Best[kind]) {
        Best[kind] = value;
        PostStatus(message);
    }
}

void TfrmMain::PostStatus(const QString& message)
{
    if (Deferred()) {
        LatestStatus = message;
        emit StatusMessage(message);
    } else {
        ShowStatus(message);
    }
}

void TfrmMain::ClearGarden()
{
    OsLine::TCanvas& canvas = ui->imgGarden->Canvas();
    canvas.SetBrushColor(Qt::black);
    canvas.FillRect(0, 0, ui->imgGarden->Width(), ui->imgGarden->Height());
}

void TfrmMain::FormPaint()
{
    Engine::THistoryRow sampled {};
    Sampler.Read(FWorld, sampled);
    RecordRefresh(Flitters::Averages(FWorld), sampled);
    if (Deferred()) {
        Unshown = true;
        NeedFrame();
        // A recording takes its frames from every step, not only the shown ones.
        if (WorldViewBox && WorldViewBox->Recording())
            WorldViewBox->ShowWorld(FWorld);
    } else {
        ShowRefresh();
    }
}

void TfrmMain::StartHistory()
{
    FHistory.Clear();
    Sampler.Reset();
}

void TfrmMain::RecordRefresh(const Flitters::TAverages& averages, Engine::THistoryRow sampled)
{
    const std::int64_t lifeLevel = Flitters::LifeLevel(averages);
    Current = { averages.Age, averages.Health, lifeLevel };
    UpdateBest(0, averages.Age, QStringLiteral("best age achived!"));
    UpdateBest(1, averages.Health, QStringLiteral("best health achived!"));
    UpdateBest(2, lifeLevel, QStringLiteral("best life achived!"));

    // Every step once: a refresh of a step already kept (a repaint) adds nothing, and a step
    // that does not follow the last kept one starts the history again.
    if (FHistory.Empty() || FSteps > FHistory.LastStep()) {
        if (!FHistory.Empty() && FSteps != FHistory.LastStep() + 1)
            FHistory.Clear();
        using C = Engine::THistoryColumn;
        const std::pair<C, std::int64_t> kept[] = { { C::AvgAge, averages.Age },
            { C::AvgHealth, averages.Health }, { C::LifeLevel, lifeLevel },
            { C::BestAge, Best[0] }, { C::BestHealth, Best[1] }, { C::BestLifeLevel, Best[2] } };
        for (const auto& [column, value] : kept)
            sampled[Engine::Place(column)] = double(value);
        FHistory.Add(FSteps, sampled);
    }

    ui->AgeLine->AddSample(averages.Age);
    ui->HealthLine->AddSample(averages.Health);
    ui->LifeLevelLine->AddSample(double(lifeLevel));

    if (++RefreshCount > RefreshesPerMessage) {
        RefreshCount = 0;
        PostStatus(QStringLiteral("population grow up"));
    }
}

void TfrmMain::ShowRefresh()
{
    Unshown = false;
    ClearGarden();
    DrawGarden();
    const auto show = [](QLineEdit* edit, std::int64_t value) {
        const QString text = QString::number(value);
        if (edit->text() != text)
            edit->setText(text);
    };
    show(ui->edtStep, FWorld.StepCount);
    QLineEdit* const current[] = { ui->edtAvgAge, ui->edtavgHealth, ui->edtLifeLevel };
    QLineEdit* const best[] = { ui->edtBestAge, ui->edtBestHealth, ui->edtBestLifeLevel };
    for (std::size_t k = 0; k < 3; ++k) {
        show(current[k], Current[k]);
        show(best[k], Best[k]);
    }
    for (OsLine::TOsLine* chart : { ui->AgeLine, ui->HealthLine, ui->LifeLevelLine })
        chart->Redraw();
    if (StatusLine->text() != LatestStatus)
        StatusLine->setText(LatestStatus);
    if (WorldViewBox)
        WorldViewBox->ShowWorld(FWorld);
}

void TfrmMain::Complain(const QString& title, const QString& message)
{
    // Modal to the window only: a running world goes on behind the message.
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("WorldMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool TfrmMain::OpenWorld(const QString& path)
{
    const QString title = QStringLiteral("Open World");
    Store::TSavedWorld saved;
    // A large world takes a while: the window repaints and a running world goes on meanwhile.
    // Input waits until the load is over, so nothing can start another one.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    const auto serveEvents = [&] {
        if (sinceEvents.elapsed() >= 40) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceEvents.restart();
        }
    };
    try {
        saved = Store::LoadWorld(QFile::encodeName(path).toStdString(), serveEvents);
    } catch (const Store::TWorldFileError& e) {
        Complain(title, QString::fromLocal8Bit(e.what()));
        return false;
    }
    const Flitters::TWorld& w = saved.World;
    const QString refused = QStringLiteral("cannot open world \"%1\" in this window: ").arg(path);
    // The sliders must be able to show the world's parameters: Win Prize and Lost Prize are
    // their sliders' positions negated.
    struct TSetting {
        QSlider* Slider;
        std::int32_t Value;
        bool Negated;
        const char* Name;
        int Low() const { return Negated ? -Slider->maximum() : Slider->minimum(); }
        int High() const { return Negated ? -Slider->minimum() : Slider->maximum(); }
        int Position() const { return Negated ? -Value : Value; }
    };
    const TSetting settings[] = {
        { ui->barFoodGain, w.FoodGain, false, "Food Gain" },
        { ui->barWinPrize, w.WinPrize, true, "Win Prize" },
        { ui->barLostPrize, w.LostPrize, true, "Lost Prize" },
    };
    for (const TSetting& s : settings)
        if (s.Value < s.Low() || s.Value > s.High()) {
            Complain(title,
                refused
                    + QStringLiteral("its %1 of %2 is beyond the slider's %3 to %4")
                          .arg(QLatin1String(s.Name))
                          .arg(s.Value)
                          .arg(s.Low())
                          .arg(s.High()));
            return false;
        }

    // The last world's thread, if any, finishes its step; what it finished is not shown.
    FStepTimer.stop();
    if (FStepper)
        FStepper->Stop();
    FWorld = std::move(saved.World);
    FSteps = saved.Step;
    for (const TSetting& s : settings)
        s.Slider->setValue(s.Position());
    // The world runs with its own knobs; the menu shows its contest rule.
    {
        const QSignalBlocker quiet(ui->mniContestLostPrize);
        ui->mniContestLostPrize->setChecked(
            FWorld.ContestRule == Flitters::TContestRule::LostPrize);
    }
    ui->imgWelcome->hide();
    // Paused, as after New then Pause.
    FPaused = true;
    Unshown = false;
    StepModePending = false;
    AdoptWorld();
    SetPaused(true);
    ui->btnStartStop->setEnabled(true);
    ui->mniStartStop->setEnabled(true);
    ui->mniSaveWorld->setEnabled(true);
    // Bests and charts start afresh, from the opened world.
    Best = {};
    for (QLineEdit* best : { ui->edtBestAge, ui->edtBestHealth, ui->edtBestLifeLevel })
        best->setText(QStringLiteral("0"));
    for (OsLine::TOsLine* chart : { ui->AgeLine, ui->HealthLine, ui->LifeLevelLine })
        chart->Clear();
    ui->edtStep->setText(QString::number(FWorld.StepCount));
    StartHistory();
    FormPaint();
    RefreshCount = 0;
    ShowStatus(QStringLiteral("Stop, use Start or step"));
    return true;
}

bool TfrmMain::SaveWorld(const QString& path)
{
    // The latest step the stepping thread has finished, as the window is about to show it.
    if (FStepper)
        TakeFinished();
    try {
        Store::SaveWorld(QFile::encodeName(path).toStdString(), FWorld, FSteps);
    } catch (const Store::TWorldFileError& e) {
        Complain(QStringLiteral("Save World"), QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

bool TfrmMain::NewWorld(const TWorldSettings& s)
{
    const QString title = QStringLiteral("New World");
    const QString what = QStringLiteral("cannot set up a world of %1 flitters and %2 food items "
                                        "in %3 x %4 cells: ")
                             .arg(s.Flitters)
                             .arg(s.Food)
                             .arg(s.Width)
                             .arg(s.Height);
    // The world, and for a world stepped on its own thread the stepping copy with the two
    // finished worlds it hands over (those without an index).
    const std::size_t world = Flitters::WorldBytes(s.Flitters, s.Food, s.Width, s.Height);
    const std::size_t slotBytes
        = s.Flitters * sizeof(Flitters::TFlitter) + s.Food * sizeof(Flitters::TFood);
    const std::size_t needed = world + (s.Flitters + s.Food > ThreadedSlots ? world + 2 * slotBytes : 0);
    const std::size_t limit = MemoryLimit ? MemoryLimit : Engine::DefaultMemoryBound();
    const auto mib = [](std::size_t bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
    if (needed > limit) {
        Complain(title,
            what
                + QStringLiteral("it needs about %1 MiB, more than the %2 MiB the window may take")
                      .arg(mib(needed), mib(limit)));
        return false;
    }
    Flitters::TWorld made;
    try {
        Flitters::TWorld w(s.Flitters, s.Food);
        // Without a seed the window's random source goes on, as New's does.
        w.Random = FWorld.Random;
        if (s.Seed)
            w.Random.Seed(*s.Seed);
        w.FieldWidth = s.Width;
        w.FieldHeight = s.Height;
        w.FoodGain = FWorld.FoodGain;
        w.WinPrize = FWorld.WinPrize;
        w.LostPrize = FWorld.LostPrize;
        w.Mutation = s.Mutation;
        w.HealthLoss = s.HealthLoss;
        w.OffspringHealth = s.OffspringHealth;
        w.FoodAmount = s.FoodAmount;
        // The rule the Game menu shows, as New takes it.
        w.ContestRule = ContestRuleChosen();
        Flitters::InitPopulation(w);
        made = std::move(w);
    } catch (const std::bad_alloc&) {
        Complain(title, what + QStringLiteral("there is not enough memory for it"));
        return false;
    } catch (const Flitters::TGardenError& e) {
        Complain(title, what + QString::fromStdString(e.what()));
        return false;
    }
    Finish();
    if (s.Seed)
        FSeed = *s.Seed;
    FWorld = std::move(made);
    ui->imgWelcome->hide();
    StartNewWorld();
    return true;
}

void TfrmMain::mniNewWorldClick()
{
    if (!NewWorldBox) {
        NewWorldBox = new TNewWorldDialog(this);
        connect(NewWorldBox, &QDialog::accepted, this,
            [this] { NewWorld(NewWorldBox->Settings()); });
    }
    // Modal to the window only: a running world goes on behind the dialog.
    NewWorldBox->open();
}

void TfrmMain::mniWorldViewClick()
{
    if (!WorldViewBox) {
        WorldViewBox = new TfrmWorldView(this);
        // Before the first world it shows none; afterwards the world as last shown here.
        if (GardenDrawn || ui->imgWelcome->isHidden())
            WorldViewBox->ShowWorld(FWorld);
    }
    WorldViewBox->show();
    WorldViewBox->raise();
    WorldViewBox->activateWindow();
}

void TfrmMain::mniEvolutionChartsClick()
{
    if (!ChartsBox)
        ChartsBox = new TfrmEvolutionCharts(FHistory, FWorld, this);
    ChartsBox->show();
    ChartsBox->raise();
    ChartsBox->activateWindow();
}

void TfrmMain::mniOpenWorldClick()
{
    const QString path = WorldDialogs::Choose(this, WorldDialogs::TPurpose::Open);
    if (!path.isEmpty())
        OpenWorld(path);
}

void TfrmMain::mniSaveWorldClick()
{
    // Save stays disabled until there is a world; a shortcut cannot reach it before.
    const QString path = WorldDialogs::Choose(this, WorldDialogs::TPurpose::Save);
    if (!path.isEmpty())
        SaveWorld(path);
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
