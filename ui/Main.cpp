#include "Main.h"

#include "AutoSize.h"
#include "Help.h"
#include "WorldDialogs.h"
#include "WorldFile.h"
#include "ui_Main.h"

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
#include <QSlider>
#include <QStatusBar>
#include <QToolTip>

#include <chrono>
#include <utility>

namespace {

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
// The counts the window's garden is laid out for.
constexpr std::size_t WindowFlitters = Flitters::DefaultFlitterCount;
constexpr std::size_t WindowFood = Flitters::DefaultFoodCount;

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
    FStepTimer.setInterval(DefaultInterval);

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
    connect(ui->mniOpenWorld, &QAction::triggered, this, &TfrmMain::mniOpenWorldClick);
    connect(ui->mniSaveWorld, &QAction::triggered, this, &TfrmMain::mniSaveWorldClick);
    connect(&FStepTimer, &QTimer::timeout, this, &TfrmMain::StepTimerTimer);
    ui->imgGarden->installEventFilter(this);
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
            return QStringLiteral(
                "Flitter %1 \u2014 health %2, age %3, strength %4, food pull %5, centre pull %6")
                .arg(i + 1)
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
    FSteps = 0;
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
    SetPaused(!FPaused);
    if (FPaused)
        ShowStatus(QStringLiteral("Stop, use Start or step"));
}

void TfrmMain::SetPaused(bool paused)
{
    FPaused = paused;
    if (paused)
        FStepTimer.stop();
    else if (!FStepTimer.isActive())
        FStepTimer.start();
    ui->btnStartStop->setText(paused ? QStringLiteral("Start") : QStringLiteral("Pause"));
    ui->mniStartStop->setText(paused ? QStringLiteral("Start") : QStringLiteral("&Pause"));
    ui->btnStep->setEnabled(paused);
    ui->mniStep->setEnabled(paused);
}

void TfrmMain::StepTimerTimer()
{
    Flitters::StepPopulation(FWorld);
    ++FSteps;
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
    DrawnFlitters.assign(FWorld.Population.begin(), FWorld.Population.end());
    DrawnFood.assign(FWorld.Food.begin(), FWorld.Food.end());
    GardenDrawn = true;
    DrawFigures();
}

void TfrmMain::DrawFigures()
{
    OsLine::TCanvas& canvas = ui->imgGarden->Canvas();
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

void TfrmMain::UpdateBest(const QLineEdit* current, QLineEdit* best, const QString& message)
{
    if (current->text().toLongLong() > best->text().toLongLong()) {
        best->setText(current->text());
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
    ClearGarden();
    DrawGarden();

    const Flitters::TAverages averages = Flitters::Averages(FWorld);
    const std::int32_t age = averages.Age;
    const std::int32_t health = averages.Health;
    const std::int64_t lifeLevel = Flitters::LifeLevel(averages);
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
    if (w.FieldWidth != ui->imgGarden->Width() || w.FieldHeight != ui->imgGarden->Height()) {
        Complain(title,
            refused
                + QStringLiteral("its garden is %1 x %2 cells; the window's is %3 x %4")
                      .arg(w.FieldWidth)
                      .arg(w.FieldHeight)
                      .arg(ui->imgGarden->Width())
                      .arg(ui->imgGarden->Height()));
        return false;
    }
    if (w.Population.size() != WindowFlitters || w.Food.size() != WindowFood) {
        Complain(title,
            refused
                + QStringLiteral("it has %1 flitters and %2 food items; the window shows %3 and %4")
                      .arg(w.Population.size())
                      .arg(w.Food.size())
                      .arg(WindowFlitters)
                      .arg(WindowFood));
        return false;
    }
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

    FWorld = saved.World;
    FSteps = saved.Step;
    for (const TSetting& s : settings)
        s.Slider->setValue(s.Position());
    ui->imgWelcome->hide();
    // Paused, as after New then Pause.
    SetPaused(true);
    ui->btnStartStop->setEnabled(true);
    ui->mniStartStop->setEnabled(true);
    ui->mniSaveWorld->setEnabled(true);
    // Bests and charts start afresh, from the opened world.
    for (QLineEdit* best : { ui->edtBestAge, ui->edtBestHealth, ui->edtBestLifeLevel })
        best->setText(QStringLiteral("0"));
    for (OsLine::TOsLine* chart : { ui->AgeLine, ui->HealthLine, ui->LifeLevelLine })
        chart->Clear();
    ui->edtStep->setText(QString::number(FWorld.StepCount));
    FormPaint();
    RefreshCount = 0;
    ShowStatus(QStringLiteral("Stop, use Start or step"));
    return true;
}

bool TfrmMain::SaveWorld(const QString& path)
{
    try {
        Store::SaveWorld(QFile::encodeName(path).toStdString(), FWorld, FSteps);
    } catch (const Store::TWorldFileError& e) {
        Complain(QStringLiteral("Save World"), QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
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
